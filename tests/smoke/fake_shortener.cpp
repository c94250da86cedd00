// A stand-in for the URL-shortening service, for the end-to-end test of the
// real program: answers every POST with a page whose short link is given on the
// command line, and writes each request it receives to standard output.
//
// The program under test has the service's address compiled in, so the port is
// not ours to choose: when it is taken, this says so and exits with status 3.
// Once it listens, it prints "READY 127.0.0.1:PORT"; the test waits for that.
#include <csignal>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "core/shortlink/short_link.h"
#include "support/scripted_server.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: fake_shortener PORT SHORT_LINK\n";
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const std::string link = argv[2];
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  try {
    velmora::testing::ScriptedServer server(
        [&link](std::size_t, const std::string& request) {
          std::cout << "REQUEST " << request.substr(0, request.find("\r\n")) << std::endl;
          const std::string page = std::string("<html>\r\n") + velmora::kShortLinkLeftMarker +
                                   link + velmora::kShortLinkRightMarker + "\n</html>\r\n";
          return velmora::testing::Reply{velmora::testing::http_response("200 OK", "", page)};
        },
        "127.0.0.1", port);
    std::cout << "READY " << server.host() << std::endl;
    int signal = 0;
    sigwait(&stop, &signal);
  } catch (const std::exception& e) {
    std::cerr << "fake_shortener: cannot listen on 127.0.0.1:" << port
              << " (is another program using the port?): " << e.what() << "\n";
    return 3;
  }
  return 0;
}
