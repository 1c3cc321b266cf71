// A service that a lower layer imports from a higher one: a function slot that carries its name.
// Each layer keeps its imports in one table (for example `media_imports`); the top layer connects
// every slot once at start-up (wire_services) and checks that none is left unset. Calling a slot
// that nobody connected is a fatal error naming it, never a quiet default.
#pragma once

// Reports the unset slot `name` as a fatal error.
[[noreturn]] void import_unset(const char* name);

template <class Signature>
class Import;

template <class R, class... Args>
class Import<R(Args...)> {
 public:
  using Function = R (*)(Args...);

  explicit constexpr Import(const char* name) : name_(name) {}
  Import(const Import&) = delete;
  Import& operator=(const Import&) = delete;

  Import& operator=(Function fn) {
    fn_ = fn;
    return *this;
  }
  R operator()(Args... args) const {
    if (!fn_) import_unset(name_);
    return fn_(static_cast<Args&&>(args)...);
  }

  bool is_set() const { return fn_ != nullptr; }
  Function get() const { return fn_; }
  const char* name() const { return name_; }
  void unset() { fn_ = nullptr; }

 private:
  Function fn_ = nullptr;
  const char* name_;
};

// Every import slot has this size; a table's size divided by it is its slot count, which its
// `each` visitor must reach (checked by the wiring test).
constexpr unsigned long IMPORT_SLOT_SIZE = sizeof(Import<void()>);
