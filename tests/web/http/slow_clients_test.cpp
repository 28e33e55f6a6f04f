// Clients that hold a connection without finishing with it: a body sent a byte at a time, an
// answer never read, a connection kept alive between requests. They must cost the server no
// worker (normal requests are answered beside hundreds of them), each is let go at its
// deadline, and connections per client address and waiting for a request are capped, without
// dropping a request that has come.
#include <chrono>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "served_site.h"

namespace kalvora::web::testing {
namespace {

const std::string layout_request = "GET /_dash-layout HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// The head of a callback request whose body (`body_bytes` long) is still to come.
std::string head_of_body(std::size_t body_bytes) {
  return "POST /_dash-update-component HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
         "Content-Length: " +
         std::to_string(body_bytes) + "\r\n\r\n";
}

TEST_F(Served, HundredsOfSlowClientsLeaveNormalRequestsAnswered) {
  raise_open_file_limit();
  ServerLimits limits;
  limits.threads = 8;
  // Each kind comes from an address of its own, and all of them are to be held here.
  limits.connection.per_address = 1000;
  limits.connection.awaiting = 1000;
  // None is let go for waiting here, however long a loaded machine takes to open the others:
  // deadlines are the next test's.
  limits.connection.idle = limits.connection.request = limits.connection.write = 10min;
  serve(limits);
  constexpr int each = 200;
  // A body of which one byte has come; answers of 6 MB to clients that read none of them (more
  // than the system buffers on the way, so the server is left writing them: three times as
  // many as there are workers, and memory is what limits their number here); connections that
  // had an answer and wait for their next request.
  constexpr int deaf_count = 24;
  const std::string big = std::to_string(6 << 20);
  const std::string body = update_body("\"" + std::string(1000, 't') + "\"");
  std::vector<std::unique_ptr<RawClient>> trickling, deaf, kept;
  for (int i = 0; i < each; ++i) {
    trickling.push_back(std::make_unique<RawClient>(port, RawClient::Options{"127.0.0.2"}));
    ASSERT_TRUE(trickling.back()->send(head_of_body(body.size()) + body.substr(0, 1)));
  }
  for (int i = 0; i < deaf_count; ++i) {
    deaf.push_back(std::make_unique<RawClient>(port, RawClient::Options{"127.0.0.3", 4096}));
    ASSERT_TRUE(deaf.back()->send(update_request(big, "big")));
  }
  for (int i = 0; i < each; ++i) {
    kept.push_back(std::make_unique<RawClient>(port, RawClient::Options{"127.0.0.4"}));
    ASSERT_TRUE(kept.back()->send(layout_request));
    ASSERT_TRUE(kept.back()->read_answer(10s).starts_with("HTTP/1.1 200 ")) << i;
  }

  auto c = client();
  const auto start = std::chrono::steady_clock::now();
  auto answered = c.Post("/_dash-update-component", update_body("7"), "application/json");
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(answered) << "no answer beside " << 2 * each + deaf_count << " slow clients";
  EXPECT_EQ(answered->status, 200);
  // A bound only a stall would pass: the answer takes milliseconds, while the slow clients
  // hold on for seconds to minutes.
  EXPECT_LT(waited, 5s);

  // All of them were held, not dropped to make room: each finishes as it would have.
  for (const auto& client : kept) {
    ASSERT_TRUE(client->send(layout_request));
    EXPECT_TRUE(client->read_answer(10s).starts_with("HTTP/1.1 200 "));
  }
  for (const auto& client : trickling) {
    ASSERT_TRUE(client->send(body.substr(1)));
    EXPECT_TRUE(client->read_answer(10s).starts_with("HTTP/1.1 200 "));
  }
  for (const auto& client : deaf) {
    const std::string answer = client->read_answer(10s);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 "));
    EXPECT_GT(answer.size(), std::size_t{6} << 20);
  }
}

TEST_F(Served, ClientsThatStallAreLetGoAtTheirDeadline) {
  ServerLimits limits;
  limits.connection.idle = 1s;
  limits.connection.header = 1s;
  limits.connection.request = 2s;
  limits.connection.write = 1s;
  serve(limits);
  struct Case {
    const char* what;
    std::function<void(const RawClient&)> start;
    int receive_buffer = 0;
  };
  const std::string body = update_body("1");
  const std::vector<Case> cases{
      {"silent", [](const RawClient&) {}},
      {"kept alive, then silent",
       [](const RawClient& c) {
         ASSERT_TRUE(c.send(layout_request));
         ASSERT_TRUE(c.read_answer(5s).starts_with("HTTP/1.1 200 "));
       }},
      {"body never finished", [&](const RawClient& c) { ASSERT_TRUE(c.send(head_of_body(body.size()) + "{")); }},
      {"chunked body never finished",
       [](const RawClient& c) {
         ASSERT_TRUE(c.send("POST /_dash-update-component HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                            "application/json\r\nTransfer-Encoding: chunked\r\n\r\n1\r\n{\r\n"));
       }},
      {"answer never read", [](const RawClient& c) { ASSERT_TRUE(c.send(update_request("8000000", "big"))); }, 4096},
  };
  std::vector<std::unique_ptr<RawClient>> clients;
  for (const auto& c : cases) {
    clients.push_back(std::make_unique<RawClient>(port, RawClient::Options{nullptr, c.receive_buffer}));
    c.start(*clients.back());
  }
  // A client still sending, a byte at a time, is let go at the request's deadline all the same.
  std::this_thread::sleep_for(3s);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    clients[i]->read_all(5s);
    EXPECT_TRUE(clients[i]->closed_by_server()) << cases[i].what;
  }
}

TEST_F(Served, ConnectionsPerAddressAndWaitingForARequestAreCapped) {
  ServerLimits limits;
  limits.threads = 8;
  limits.connection.per_address = 3;
  limits.connection.awaiting = 4;
  limits.connection.first_request = 100ms;  // past it, a new connection that sends nothing may go
  serve(limits);
  const std::string half_head = "GET /_dash-layout HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  const auto opened = [this](const char* from, const std::string& sent) {
    auto c = std::make_unique<RawClient>(port, RawClient::Options{from});
    EXPECT_TRUE(c->send(sent));
    std::this_thread::sleep_for(50ms);  // so each waits longer than the next
    return c;
  };
  const auto answered = [&](const RawClient& c) {
    return c.send(layout_request) && c.read_answer(5s).starts_with("HTTP/1.1 200 ");
  };
  {
    // Three connections of one address computing: a fourth of that address is told to come
    // back later, another address is served, and the three get their answers.
    std::vector<std::unique_ptr<RawClient>> computing;
    for (int i = 0; i < 3; ++i) computing.push_back(opened("127.0.0.5", update_request("1", "wait")));
    ASSERT_TRUE(gate.reached_by(3));
    RawClient fourth(port, {"127.0.0.5"});
    const std::string told = fourth.read_all(5s);
    EXPECT_TRUE(told.starts_with("HTTP/1.1 503 ")) << told;
    EXPECT_NE(told.find("\r\nRetry-After: "), std::string::npos) << told;
    EXPECT_TRUE(fourth.closed_by_server());
    EXPECT_TRUE(answered(RawClient(port, {"127.0.0.6"})));
    gate.open();
    for (const auto& c : computing) EXPECT_TRUE(c->read_answer(5s).starts_with("HTTP/1.1 200 "));
  }
  std::this_thread::sleep_for(200ms);  // the server sees those clients leave

  // Of an address at its cap, a new connection ends the one waiting longest on its client.
  std::vector<std::unique_ptr<RawClient>> reading;
  for (int i = 0; i < 4; ++i) reading.push_back(opened("127.0.0.7", half_head));
  reading[0]->read_all(2s);
  EXPECT_TRUE(reading[0]->closed_by_server());
  for (std::size_t i = 1; i < reading.size(); ++i)
    EXPECT_TRUE(reading[i]->send("\r\n") && reading[i]->read_answer(5s).starts_with("HTTP/1.1 200 ")) << i;
  reading.clear();
  std::this_thread::sleep_for(200ms);

  // Past the cap of connections waiting for a request, whatever their address, the one
  // waiting longest ends.
  std::vector<std::unique_ptr<RawClient>> awaiting;
  for (const char* from : {"127.0.0.8", "127.0.0.9", "127.0.0.10", "127.0.0.11", "127.0.0.12"})
    awaiting.push_back(opened(from, ""));
  awaiting[0]->read_all(2s);
  EXPECT_TRUE(awaiting[0]->closed_by_server());
  for (std::size_t i = 1; i < awaiting.size(); ++i) EXPECT_TRUE(answered(*awaiting[i])) << i;
}

// A local process opening silent connections from the page's own address, far more than its
// cap, faster than their first second passes: the page's kept-alive connections are never let
// go for them, a new connection of the page is served, and the flood's oldest are told to come
// back later.
TEST_F(Served, ASilentFloodFromThePagesAddressLetsGoOfItsOwn) {
  ServerLimits limits;
  limits.connection.per_address = 8;
  limits.connection.first_request_guarded = 2;
  serve(limits);
  const char* page_address = "127.0.0.14";
  std::vector<std::unique_ptr<RawClient>> page, flood;
  for (int i = 0; i < 2; ++i) {
    page.push_back(std::make_unique<RawClient>(port, RawClient::Options{page_address}));
    ASSERT_TRUE(page.back()->send(layout_request));
    ASSERT_TRUE(page.back()->read_answer(5s).starts_with("HTTP/1.1 200 ")) << i;
  }
  for (int i = 0; i < 40; ++i) flood.push_back(std::make_unique<RawClient>(port, RawClient::Options{page_address}));
  for (const auto& kept : page) {
    ASSERT_TRUE(kept->send(update_request("3")));
    EXPECT_TRUE(kept->read_answer(5s).starts_with("HTTP/1.1 200 "));
  }
  RawClient fresh(port, {page_address});
  ASSERT_TRUE(fresh.send(update_request("4")));
  EXPECT_TRUE(fresh.read_answer(5s).starts_with("HTTP/1.1 200 "));
  const std::string told = flood.front()->read_all(5s);
  EXPECT_TRUE(told.starts_with("HTTP/1.1 503 ")) << told;
  EXPECT_NE(told.find("\r\nRetry-After: "), std::string::npos) << told;
  EXPECT_TRUE(flood.front()->closed_by_server());
}

// Far more connections of one address than its cap, and more awaiting a request than that cap,
// at once: each sending its callback as soon as it is open, faster than the server reads them,
// or all opened first and their callbacks sent after (a burst of clients on a busy machine). The
// callbacks wait at the gate, so the address's cap stays full. Every one is answered: its own
// value, or told to come back later; none is dropped.
TEST_F(Served, ABurstOfConnectionsLosesNoRequest) {
  ServerLimits limits;
  limits.threads = 16;
  limits.connection.per_address = 16;
  limits.connection.awaiting = 4;
  serve(limits);
  for (const bool sent_at_once : {true, false}) {
    SCOPED_TRACE(sent_at_once ? "sent as each opens" : "opened first, sent after");
    std::vector<std::unique_ptr<RawClient>> burst;
    for (int i = 0; i < 150; ++i) {
      burst.push_back(std::make_unique<RawClient>(port, RawClient::Options{"127.0.0.13"}));
      if (sent_at_once) {
        ASSERT_TRUE(burst.back()->send(update_request(std::to_string(i), "wait"))) << i;
      }
    }
    // A connection told to come back later may be closed before its callback is sent.
    if (!sent_at_once)
      for (std::size_t i = 0; i < burst.size(); ++i) burst[i]->send(update_request(std::to_string(i), "wait"));
    ASSERT_TRUE(gate.reached_by(16));
    gate.open();
    std::size_t answered = 0, told_busy = 0;
    for (std::size_t i = 0; i < burst.size(); ++i) {
      const std::string answer = burst[i]->read_answer(10s);
      if (answer.starts_with("HTTP/1.1 200 ")) {
        EXPECT_NE(answer.find(R"({"wait":{"children":)" + std::to_string(i) + "}}"), std::string::npos) << answer;
        ++answered;
      } else {
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 503 ")) << i << ": " << answer;
        EXPECT_NE(answer.find("\r\nRetry-After: "), std::string::npos) << answer;
        ++told_busy;
      }
    }
    // At least the address's cap was served (more once the gate opened and answers were out).
    EXPECT_GE(answered, limits.connection.per_address);
    EXPECT_EQ(answered + told_busy, burst.size());
    burst.clear();
    gate.close();
    std::this_thread::sleep_for(200ms);  // the server sees those clients leave
  }
}

}  // namespace
}  // namespace kalvora::web::testing
