#pragma once
// An Enrichr-compatible service on 127.0.0.1 for the tests: it lists libraries and answers an
// export table, keeps what it was sent, and can be told to fail, to stall or to answer too much.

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
  FakeEnrichr();
  ~FakeEnrichr();
  FakeEnrichr(const FakeEnrichr&) = delete;
  FakeEnrichr& operator=(const FakeEnrichr&) = delete;

  std::string url() const;  // "http://127.0.0.1:<port>"

  void set_libraries(std::vector<std::string> names);
  void set_export(std::string tsv);
  // From now on the endpoints answer `status` with `body` (as text/html): all of them, or only
  // those of an enrichment (addList, export) when `library_list_too` is false. Status 0: no
  // more failures.
  void fail_with(int status, std::string body, bool library_list_too = true);
  // Every answer waits this long first.
  void delay(std::chrono::milliseconds wait);

  // What the last addList carried, and the query of the last export.
  struct Received {
    std::string list;
    std::string description;
    std::map<std::string, std::string> export_query;
  };
  Received received() const;
  // The most enrichment requests (addList, export) answered at the same moment.
  int most_at_once() const { return most_at_once_; }
  int requests() const { return requests_; }

 private:
  // Runs `answer` unless told to fail; counts the requests, and the enrichment requests in
  // flight.
  void serve(httplib::Response& res, const std::function<void()>& answer, bool enrichment);

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::string> libraries_;
  std::string export_;
  int fail_status_ = 0;
  std::string fail_body_;
  bool fail_library_list_ = true;
  std::chrono::milliseconds delay_{0};
  Received received_;
  std::atomic<int> in_flight_{0}, most_at_once_{0}, requests_{0};
};

}  // namespace kalvora::enrich::testing
