// The single error record of every failing command.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tovrin {

struct AppError {
  std::string code;                   // fixed lower-camel-case word
  std::optional<std::string> detail;  // underlying failure's text; absent when empty

  // A failure found by the command's own checks: code only.
  static AppError of(std::string code) { return AppError{std::move(code), std::nullopt}; }
  // A failure with an underlying error's description; no detail when it is empty.
  static AppError with(std::string code, std::string_view description);
  // As `with`, taking the description of an operating-system error number.
  static AppError with_errno(std::string code, int error_number);

  nlohmann::json to_json() const;
  bool operator==(const AppError&) const = default;
};

// The text of an operating-system error, as commands report it in `detail`.
std::string os_error_text(int error_number);

// A command's outcome: its value or exactly one AppError.
template <class T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(AppError error) : v_(std::move(error)) {}
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  const AppError& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, AppError> v_;
};

// For commands that answer null on success.
struct Unit {
  bool operator==(const Unit&) const = default;
};
using Status = Result<Unit>;

}  // namespace tovrin
