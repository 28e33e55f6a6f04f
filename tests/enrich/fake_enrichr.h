#pragma once
// An Enrichr-compatible service on 127.0.0.1 for the tests: it lists libraries and answers
// their gene sets as text, keeps what it was asked, and can be told to fail, to stall, to
// answer too much or to redirect. Every path under "/old" is moved for good to the same path
// without it (a redirect within the address).

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace kalvora::enrich::testing {

class FakeEnrichr {
 public:
  // Listens on 127.0.0.1 and names it `host` in url() ("localhost" for another host name).
  explicit FakeEnrichr(std::string host = "127.0.0.1");
  ~FakeEnrichr();
  FakeEnrichr(const FakeEnrichr&) = delete;
  FakeEnrichr& operator=(const FakeEnrichr&) = delete;

  std::string url() const;  // "http://<host>:<port>"

  void set_libraries(std::vector<std::string> names);
  // The text "/Enrichr/geneSetLibrary" answers for `library` (404 for a library not given).
  void set_library_text(const std::string& library, std::string text);
  // From now on the endpoints answer `status` with `body` (as text/html): all of them, or only
  // the gene-set downloads when `library_list_too` is false. Status 0: no more failures.
  void fail_with(int status, std::string body, bool library_list_too = true);
  // Every answer waits this long first.
  void delay(std::chrono::milliseconds wait);
  // Every answer is a 302 to `location` followed by the path and query asked; empty: none.
  void redirect_to(std::string location);

  // The query of the last gene-set download.
  std::map<std::string, std::string> received() const;
  // The most gene-set downloads answered at the same moment, and how many were asked for.
  int most_at_once() const { return most_at_once_; }
  int downloads() const { return downloads_; }
  // Every request, answered or not yet.
  int requests() const { return requests_; }
  // Requests answered (after their delay).
  int answered() const { return answered_; }

 private:
  // Runs `answer` unless told to fail or redirect; counts the requests, and the downloads in
  // flight.
  void serve(const httplib::Request& req, httplib::Response& res, const std::function<void()>& answer,
             bool download);

  std::string host_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::string> libraries_;
  std::map<std::string, std::string> texts_;
  int fail_status_ = 0;
  std::string fail_body_;
  bool fail_library_list_ = true;
  std::chrono::milliseconds delay_{0};
  std::string redirect_;
  std::map<std::string, std::string> received_;
  std::atomic<int> in_flight_{0}, most_at_once_{0}, downloads_{0}, requests_{0}, answered_{0};
};

}  // namespace kalvora::enrich::testing
