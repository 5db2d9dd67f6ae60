// Owners of the GLib, GIO and WebKit handles the shell holds: every handle is
// released exactly once, by its owner, so no function pairs a reference with
// its release by hand. GLib alone, so that the web-process extension can use
// it too; WebKit's boxed types are in the host's webkit_owner.h.
#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

namespace vantrel::shell {

template <class T, auto Release>
struct ReleaseWith {
  void operator()(T* p) const { Release(p); }
};

// A handle with one owner: a boxed value, a string, an error, a directory.
template <class T, auto Release>
using Owned = std::unique_ptr<T, ReleaseWith<T, Release>>;

using OwnedError = Owned<GError, g_error_free>;
using OwnedText = Owned<gchar, g_free>;
using OwnedBytes = Owned<GBytes, g_bytes_unref>;
using OwnedDir = Owned<GDir, g_dir_close>;

// One counted reference to a GObject. Copies take a reference of their own.
template <class T>
class Ref {
 public:
  Ref() = default;
  // Takes over a reference the caller holds (what a *_new function returns).
  static Ref adopt(T* object) { return Ref(object); }
  // Takes a new reference to an object someone else holds.
  static Ref retain(T* object) { return Ref(object ? static_cast<T*>(g_object_ref(object)) : nullptr); }

  Ref(const Ref& other) : object_(other.object_ ? static_cast<T*>(g_object_ref(other.object_)) : nullptr) {}
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref& operator=(Ref other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~Ref() {
    if (object_) g_object_unref(object_);
  }

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  explicit Ref(T* object) : object_(object) {}
  T* object_ = nullptr;
};

}  // namespace vantrel::shell
