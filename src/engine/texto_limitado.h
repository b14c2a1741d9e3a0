// A text field that keeps at most N bytes of whatever is assigned to it.
//
// Run-state fields such as the company code (4) or the queue keys (10) must never hold more
// than their width, whichever routine assigns them; making the cut a property of the type
// keeps every assignment honest.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kv {

template <std::size_t N>
class TextoLimitado {
  public:
    TextoLimitado() = default;
    TextoLimitado(std::string_view s) : valor_(s.substr(0, N)) {}  // NOLINT: implicit on purpose
    TextoLimitado(const char* s) : TextoLimitado(std::string_view(s)) {}
    TextoLimitado(const std::string& s) : TextoLimitado(std::string_view(s)) {}

    TextoLimitado& operator=(std::string_view s) {
        valor_.assign(s.substr(0, N));
        return *this;
    }
    TextoLimitado& operator=(const std::string& s) { return *this = std::string_view(s); }
    TextoLimitado& operator=(const char* s) { return *this = std::string_view(s); }

    const std::string& str() const { return valor_; }
    operator const std::string&() const { return valor_; }  // NOLINT
    bool empty() const { return valor_.empty(); }
    std::size_t size() const { return valor_.size(); }
    static constexpr std::size_t Limite = N;

    friend bool operator==(const TextoLimitado& a, std::string_view b) { return a.valor_ == b; }
    friend bool operator==(const TextoLimitado& a, const char* b) { return a.valor_ == b; }
    friend bool operator==(const TextoLimitado& a, const std::string& b) { return a.valor_ == b; }
    friend bool operator==(const TextoLimitado& a, const TextoLimitado& b) = default;
    friend std::string operator+(const TextoLimitado& a, std::string_view b) {
        return a.valor_ + std::string(b);
    }
    friend std::string operator+(std::string_view a, const TextoLimitado& b) {
        return std::string(a) + b.valor_;
    }
    friend std::string operator+(const TextoLimitado& a, const char* b) { return a.valor_ + b; }
    friend std::string operator+(const char* a, const TextoLimitado& b) { return a + b.valor_; }

  private:
    std::string valor_;
};

}  // namespace kv
