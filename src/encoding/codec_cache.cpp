/*
 * Hands out iconv handles that convert between code points and one encoding. A per-thread cache
 * keeps one handle per encoding name; it opens the handle on the first request and resets it
 * before each reuse. A request that is not reusable opens a handle of its own, which its
 * Descriptor owns.
 */
#include "encoding/codec_cache.h"

#include <unordered_map>

namespace quillmark {
namespace {

class CodecCache {
  public:
    IconvHandle* decoder(const std::string& from) { return find(decoders_, kCodePointsName, from); }
    IconvHandle* encoder(const std::string& to) { return find(encoders_, to, kCodePointsName); }

  private:
    using Handles = std::unordered_map<std::string, std::optional<IconvHandle>>;

    static IconvHandle* find(Handles& handles, const std::string& to, const std::string& from) {
        const std::string& key = to == kCodePointsName ? from : to;
        auto it = handles.find(key);
        if (it == handles.end()) {
            // A failed open is kept too, as an empty optional, so the same name is not tried again
            // on this thread.
            it = handles.emplace(key, IconvHandle::open(to, from)).first;
        }
        if (!it->second) {
            return nullptr;
        }
        it->second->reset();
        return &*it->second;
    }

    Handles decoders_;
    Handles encoders_;
};

CodecCache& codecCache() {
    thread_local CodecCache cache;
    return cache;
}

}  // namespace

Descriptor Descriptor::decoder(const std::string& from, bool reusable) {
    Descriptor d;
    if (reusable) {
        d.handle_ = codecCache().decoder(from);
    } else if ((d.fresh_ = IconvHandle::open(kCodePointsName, from))) {
        d.handle_ = &*d.fresh_;
    }
    return d;
}

Descriptor Descriptor::encoder(const std::string& to, bool reusable) {
    Descriptor d;
    if (reusable) {
        d.handle_ = codecCache().encoder(to);
    } else if ((d.fresh_ = IconvHandle::open(to, kCodePointsName))) {
        d.handle_ = &*d.fresh_;
    }
    return d;
}

Descriptor::Descriptor(Descriptor&& other) noexcept
    : fresh_(std::move(other.fresh_)), handle_(fresh_ ? &*fresh_ : other.handle_) {
    other.handle_ = nullptr;
}

}  // namespace quillmark
