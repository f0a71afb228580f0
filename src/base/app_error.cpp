/*
 * Builds AppError records from a code and optional failure text, and renders them as JSON for the
 * page. with_errno passes an OS error number through os_error_text into with, which drops empty
 * descriptions.
 */
#include "src/base/app_error.hpp"

#include <cstring>

namespace tovrin {

AppError AppError::with(std::string code, std::string_view description) {
  AppError e{std::move(code), std::nullopt};
  if (!description.empty()) e.detail = std::string(description);
  return e;
}

AppError AppError::with_errno(std::string code, int error_number) {
  return with(std::move(code), os_error_text(error_number));
}

nlohmann::json AppError::to_json() const {
  nlohmann::json j = nlohmann::json::object();
  j["code"] = code;
  if (detail && !detail->empty()) j["detail"] = *detail;
  return j;
}

std::string os_error_text(int error_number) {
  char buffer[256];
  // GNU strerror_r returns the message, which may or may not use the buffer.
  const char* text = strerror_r(error_number, buffer, sizeof buffer);
  // Error 2 yields the system's message followed by " (os error 2)".
  return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace tovrin
