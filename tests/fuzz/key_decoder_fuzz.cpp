// The terminal key decoder on any bytes, whole, split at every byte, and spread out in time.
// Input: a byte of settings (terminal family, escape delay, timing seed), then the terminal's
// bytes.
#include <cstdint>
#include <cstdlib>
#include <random>
#include <span>
#include <variant>
#include <vector>

#include "platform/terminal/key_decoder.h"

namespace chroma80 {
namespace {

using Millis = KeyDecoder::Millis;

void check(bool holds) {
  if (!holds) std::abort();
}

// A key string is one ASCII code, or 0 and a scan code; a cursor report's numbers are a CSI's.
struct Decoded {
  explicit Decoded(TerminalFamily family, Millis delay)
      : decoder(family, delay,
                {.key =
                     [this](const KeyString& key) {
                       check(key.size() == 1 || (key.size() == 2 && key[0] == 0));
                       keys.push_back(key);
                     },
                 .reply =
                     [](const TerminalReply& reply) {
                       if (const auto* report = std::get_if<CursorReport>(&reply)) {
                         check(report->row >= 0 && report->column >= 0);
                       }
                     }}) {
    decoder.setProbeColumns(9, 17);
  }
  Decoded(const Decoded&) = delete;
  Decoded& operator=(const Decoded&) = delete;
  std::vector<KeyString> keys;
  KeyDecoder decoder;
};

// Settles whatever waits; afterwards the next deadline, if any, lies in the future, so a poll
// loop that sleeps until it never spins.
void settle(KeyDecoder& decoder, Millis now) {
  decoder.expire(now);
  if (const auto deadline = decoder.deadline()) check(*deadline > now);
}

std::vector<KeyString> wholeAtOnce(TerminalFamily family, Millis delay,
                                   std::span<const std::uint8_t> bytes) {
  Decoded decoded(family, delay);
  decoded.decoder.feed(bytes, 0);
  settle(decoded.decoder, delay);
  check(!decoded.decoder.deadline());
  return decoded.keys;
}

std::vector<KeyString> byteByByte(TerminalFamily family, Millis delay,
                                  std::span<const std::uint8_t> bytes) {
  Decoded decoded(family, delay);
  for (std::size_t i = 0; i < bytes.size(); ++i) decoded.decoder.feed(bytes.subspan(i, 1), 0);
  settle(decoded.decoder, delay);
  return decoded.keys;
}

// Pieces of 1 to 8 bytes, each after a pause of up to twice the delay, with the deadlines kept as
// a terminal's poll loop keeps them; with the start-up answers awaited or not.
void spreadOut(TerminalFamily family, Millis delay, unsigned seed,
               std::span<const std::uint8_t> bytes) {
  Decoded decoded(family, delay);
  if (seed & 1) decoded.decoder.expectReplies(0);
  std::minstd_rand random(seed);
  Millis now = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = std::min<std::size_t>(1 + random() % 8, bytes.size() - at);
    now += static_cast<Millis>(random() % (2 * delay + 1));
    while (const auto deadline = decoded.decoder.deadline()) {
      if (*deadline > now) break;
      settle(decoded.decoder, *deadline);
    }
    decoded.decoder.feed(bytes.subspan(at, length), now);
    at += length;
  }
  for (auto deadline = decoded.decoder.deadline(); deadline;
       deadline = decoded.decoder.deadline()) {
    settle(decoded.decoder, *deadline);
  }
  check(decoded.keys.size() <= bytes.size());
}

}  // namespace
}  // namespace chroma80

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace chroma80;
  if (size < 1) return 0;
  const TerminalFamily family = (data[0] & 1) ? TerminalFamily::Linux : TerminalFamily::Xterm;
  const Millis delay = 1 + (data[0] >> 1 & 7) * 25;
  const unsigned seed = data[0] >> 4;
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  const auto whole = wholeAtOnce(family, delay, bytes);
  // Reads that split a sequence anywhere give the same keys, as long as no delay passes.
  check(byteByByte(family, delay, bytes) == whole);
  check(whole.size() <= bytes.size());
  spreadOut(family, delay, seed, bytes);
  return 0;
}
