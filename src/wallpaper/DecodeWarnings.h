#pragma once

namespace snihoviia {

// Notices, on the thread that creates it and while it lives, the image decoder's word
// that the data ran out: the JPEG decoder says "premature end" and pads the missing
// rows with grey, yet hands the picture over as whole. Such a message is taken here,
// not printed. Watches nest per thread; the innermost one sees the message.
class TruncationWatch {
  public:
    TruncationWatch();
    ~TruncationWatch();
    TruncationWatch(const TruncationWatch&) = delete;
    TruncationWatch& operator=(const TruncationWatch&) = delete;

    bool sawTruncation() const { return seen_; }

  private:
    friend struct TruncationWatchAccess;
    TruncationWatch* outer_;
    bool seen_ = false;
};

} // namespace snihoviia
