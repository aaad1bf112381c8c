#include "dataset/download.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <memory>
#include <optional>

#include "dataset/progress.hpp"
#include "error/error.hpp"

namespace quennic::dataset {
namespace {

[[noreturn]] void fail(std::string message) {
  raise(ErrorKind::ValueError, std::move(message));
}

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  constexpr std::string_view kSpace = " \t\r\n";
  std::size_t begin = s.find_first_not_of(kSpace);
  if (begin == std::string_view::npos) return {};
  return s.substr(begin, s.find_last_not_of(kSpace) - begin + 1);
}

// One transfer: the state the callbacks share.
class Transfer {
 public:
  Transfer(const FetchOptions& options, const BodySink& sink) : options_(options), sink_(sink) {}

  // A header line of the response being read; a status line starts a new
  // response (after a redirect or a proxy's answer).
  void header(std::string_view line) {
    if (line.starts_with("HTTP/")) {
      content_length_.reset();
    } else if (!content_length_ && starts_with_nocase(line, "content-length:")) {
      content_length_ = std::string(trim(line.substr(15)));
    }
  }

  // A piece of the body; false once the announced size is reached, which
  // ends the transfer.
  bool body(std::string_view bytes) {
    check_signals();
    start();
    std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), total_ - done_));
    if (take > 0) sink_(bytes.substr(0, take));
    done_ += take;
    show_progress();
    return done_ < total_;
  }

  void check_signals() const {
    if (options_.check_signals) options_.check_signals();
  }

  // After the transfer: nothing, or the error of what went wrong.
  void finish(CURLcode code, const char* error_text) {
    if (failure_) std::rethrow_exception(failure_);
    // Stopping at the announced size ends the transfer with a write error.
    bool complete = started_ && done_ == total_;
    if (!complete) {
      if (code != CURLE_OK) fail(*error_text ? error_text : curl_easy_strerror(code));
      start();
      if (done_ < total_) {
        fail("transfer closed with " + std::to_string(total_ - done_) + " bytes remaining to read");
      }
    }
    // The last look at the line, for a body that had nothing to read.
    show_progress();
  }

  // Runs `f`, keeping its exception for `finish` (none may cross libcurl).
  template <class F>
  bool guard(F&& f) noexcept {
    try {
      return f();
    } catch (...) {
      failure_ = std::current_exception();
      return false;
    }
  }

 private:
  // The body begins: its size must be announced.
  void start() {
    if (started_) return;
    if (!content_length_) fail("HTTP Response does not contains Content-Length header");
    total_ = parse_content_length(*content_length_);
    if (total_ > options_.max_size) {
      fail("Content-Length " + std::to_string(total_) + " is more than the " +
           human_readable_size(options_.max_size) + " this download accepts");
    }
    started_ = true;
  }

  void show_progress() {
    if (options_.show_progress) progress_.show(done_, total_);
  }

  const FetchOptions& options_;
  const BodySink& sink_;
  std::optional<std::string> content_length_;
  bool started_ = false;
  std::uint64_t total_ = 0;
  std::uint64_t done_ = 0;
  ProgressLine progress_;
  std::exception_ptr failure_;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  bool go_on = t->guard([&] {
    t->header({data, n});
    return true;
  });
  return go_on ? n : 0;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  // Any count but n stops the transfer.
  bool go_on = t->guard([&] { return t->body({data, n}); });
  return go_on ? n : 0;
}

// Called often while the transfer runs, also when no data comes: the signal
// check of a stalled connection.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  bool go_on = t->guard([&] {
    t->check_signals();
    return true;
  });
  return go_on ? 0 : 1;
}

void init_curl() {
  static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (init != CURLE_OK) fail(curl_easy_strerror(init));
}

struct EasyDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

template <class T>
void set(CURL* curl, CURLoption option, T value) {
  CURLcode code = curl_easy_setopt(curl, option, value);
  if (code != CURLE_OK) fail(curl_easy_strerror(code));
}

}  // namespace

std::uint64_t parse_content_length(std::string_view value) {
  std::string_view digits = value;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (value.empty()) fail("cannot parse integer from empty string");
  if (digits.empty()) fail("invalid digit found in string");
  // Digit by digit, as far as the first fault.
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t out = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') fail("invalid digit found in string");
    auto digit = static_cast<std::uint64_t>(c - '0');
    if (out > (kMax - digit) / 10) fail("number too large to fit in target type");
    out = out * 10 + digit;
  }
  return out;
}

void fetch(const std::string& url, const FetchOptions& options, const BodySink& sink) {
  init_curl();
  std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
  if (!handle) fail("the HTTPS client could not be started");
  CURL* curl = handle.get();
  Transfer transfer(options, sink);
  char error_text[CURL_ERROR_SIZE] = "";

  set(curl, CURLOPT_URL, url.c_str());
  set(curl, CURLOPT_ERRORBUFFER, error_text);
  set(curl, CURLOPT_PROTOCOLS_STR, "https");
  set(curl, CURLOPT_FOLLOWLOCATION, 1L);
  set(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  set(curl, CURLOPT_MAXREDIRS, 10L);
  set(curl, CURLOPT_FAILONERROR, 1L);
  set(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  set(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.ca_bundle.empty()) set(curl, CURLOPT_CAINFO, options.ca_bundle.c_str());
  // A connection that cannot be made, or that stalls, ends the download.
  set(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  set(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  set(curl, CURLOPT_LOW_SPEED_TIME, 60L);
  set(curl, CURLOPT_HEADERFUNCTION, &on_header);
  set(curl, CURLOPT_HEADERDATA, &transfer);
  set(curl, CURLOPT_WRITEFUNCTION, &on_body);
  set(curl, CURLOPT_WRITEDATA, &transfer);
  set(curl, CURLOPT_XFERINFOFUNCTION, &on_progress);
  set(curl, CURLOPT_XFERINFODATA, &transfer);
  set(curl, CURLOPT_NOPROGRESS, 0L);

  CURLcode code = curl_easy_perform(curl);
  transfer.finish(code, error_text);
}

}  // namespace quennic::dataset
