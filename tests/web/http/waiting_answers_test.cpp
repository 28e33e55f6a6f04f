// Answers that wait for something going elsewhere (a run another request started) hold no worker:
// however many wait, from one address or from several, the page and a callback are answered as on
// an idle server; a client that goes drops its wait at once; past the caps of waiting answers an
// answer comes at once; and once what they wait for happens, every answer left is sent.
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "served_site.h"

namespace kalvora::web::testing {
namespace {

const std::string page_request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

std::string status_of(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

std::string body_of(const std::string& answer) {
  const auto head_end = answer.find("\r\n\r\n");
  return head_end == std::string::npos ? std::string() : answer.substr(head_end + 4);
}

TEST_F(Served, AnswersThatWaitHoldNoWorkerAndGoWithTheirClients) {
  ServerLimits limits;
  limits.threads = 2;  // a wait that held a worker would hold them all
  serve(limits);
  for (const int addresses : {1, 8}) {
    SCOPED_TRACE(fmt::format("from {} address(es)", addresses));
    const auto from = [&](int i) { return fmt::format("127.0.1.{}", 1 + i % addresses); };
    std::vector<std::string> sources;
    std::vector<std::unique_ptr<RawClient>> callers;
    for (int i = 0; i < 200; ++i) {
      sources.push_back(from(i));
      callers.push_back(std::make_unique<RawClient>(port, RawClient::Options{sources.back().c_str()}));
      ASSERT_TRUE(callers.back()->send(update_request("1", "later"))) << i;
    }
    // Those past the caps of waiting answers, or of connections, are answered now; half of the
    // rest go without waiting for theirs.
    std::this_thread::sleep_for(500ms);
    std::vector<std::string> answered_now(callers.size());
    std::size_t waiting = 0;
    for (std::size_t i = 0; i < callers.size(); ++i) {
      answered_now[i] = callers[i]->read_answer(5ms);
      if (!answered_now[i].empty()) continue;
      if (++waiting % 2 == 0) callers[i].reset();
    }
    const std::size_t staying = waiting - waiting / 2;
    if (addresses == 1) EXPECT_EQ(waiting, limits.connection.waiting_per_address);
    else EXPECT_EQ(waiting, 200u);
    for (const std::string& answer : answered_now) {
      if (answer.empty()) continue;
      const bool at_once = status_of(answer) == "HTTP/1.1 200 OK" && body_of(answer).find("at once") != std::string::npos;
      EXPECT_TRUE(at_once || status_of(answer) == "HTTP/1.1 503 Service Unavailable") << answer;
    }
    // The server sees the clients go, and lets go of their waits.
    for (int i = 0; i < 500 && event.watching() > staying; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(event.watching(), staying);

    // The page and a callback, from another address and from the callers' own.
    for (const char* probe_from : {"127.0.2.1", sources.front().c_str()}) {
      SCOPED_TRACE(probe_from);
      RawClient page(port, {probe_from});
      ASSERT_TRUE(page.send(page_request));
      EXPECT_EQ(status_of(page.read_answer(10s)), "HTTP/1.1 200 OK");
      ASSERT_TRUE(page.send(update_request("7")));
      const std::string echoed = page.read_answer(10s);
      EXPECT_EQ(status_of(echoed), "HTTP/1.1 200 OK");
      EXPECT_NE(body_of(echoed).find("7"), std::string::npos) << echoed;
    }

    event.happen();
    std::size_t waited = 0;
    for (std::size_t i = 0; i < callers.size(); ++i) {
      if (!callers[i] || !answered_now[i].empty()) continue;
      const std::string answer = callers[i]->read_answer(10s);
      EXPECT_EQ(status_of(answer), "HTTP/1.1 200 OK") << i;
      waited += body_of(answer).find("\"waited\"") != std::string::npos;
    }
    EXPECT_EQ(waited, staying);
    callers.clear();
    std::this_thread::sleep_for(200ms);  // the server sees those clients leave
  }
}

}  // namespace
}  // namespace kalvora::web::testing
