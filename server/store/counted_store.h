// A store in front of another that counts, for the metrics, the calls that
// failed and the links it stored for the first time.
#pragma once

#include <memory>

#include "server/routes/metrics.h"
#include "server/store/link_store.h"

namespace velmora::server {

// Each call goes to the owned store, and only some results are counted: a missing result or a
// failed status is a store error, and a code_for that created its link counts as a new link.
class CountedLinkStore final : public LinkStore {
 public:
  CountedLinkStore(std::unique_ptr<LinkStore> store, Metrics& metrics)
      : store_(std::move(store)), metrics_(metrics) {}

  std::optional<StoredCode> code_for(std::string_view long_link,
                                     const std::function<std::string()>& draw_code) override {
    // A code that already existed counts nothing; only a missing result counts, as an error.
    auto stored = store_->code_for(long_link, draw_code);
    if (!stored) {
      metrics_.count_store_error();
    } else if (stored->created) {
      metrics_.count_link_created();
    }
    return stored;
  }

  // An unknown code is a normal answer, not an error; only kFailed counts.
  LookupResult long_link_of(std::string_view code) override {
    LookupResult found = store_->long_link_of(code);
    if (found.status == Lookup::kFailed) metrics_.count_store_error();
    return found;
  }

  // Answers from memory pass through uncounted, as do remove and removals_since.
  std::optional<LookupResult> remembered_link_of(std::string_view code) override {
    return store_->remembered_link_of(code);
  }

  CodeLookup code_of(std::string_view long_link) override {
    CodeLookup found = store_->code_of(long_link);
    if (found.status == Lookup::kFailed) metrics_.count_store_error();
    return found;
  }

  std::optional<std::string> remembered_code_of(std::string_view long_link) override {
    return store_->remembered_code_of(long_link);
  }

  // Every health check that finds a problem counts as one store error, so frequent checks add up.
  std::string health_problem() override {
    std::string problem = store_->health_problem();
    if (!problem.empty()) metrics_.count_store_error();
    return problem;
  }

  Lookup remove(std::string_view code) override { return store_->remove(code); }

  std::optional<Removals> removals_since(std::uint64_t after) override {
    return store_->removals_since(after);
  }

  std::optional<std::uint64_t> link_count() override {
    auto count = store_->link_count();
    if (!count) metrics_.count_store_error();
    return count;
  }

 private:
  std::unique_ptr<LinkStore> store_;
  Metrics& metrics_;
};

}  // namespace velmora::server
