/*
 * Compares the bytes that an ELF object's headers lay claim to with the bytes the file has.
 * whyCutShort first reads just the fixed header; if bytesNeededBeyond answers with a length inside
 * the file but past what was read, it reads that many bytes from the start and asks again. An
 * answer past the file's size becomes the message, and no answer leaves the object to dlopen.
 */
#include "app/module_file.h"

#include <link.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/files/message_text.h"

namespace chroma80 {
namespace {

// How far from the start of the file [offset, offset + size) reaches, or none past 64 bits.
std::optional<std::uint64_t> endOf(std::uint64_t offset, std::uint64_t size) {
  // Tested by subtraction, because the sum itself could wrap round to a small end that seems to
  // fit the file.
  if (size > UINT64_MAX - offset) return std::nullopt;
  return offset + size;
}

constexpr std::size_t kHeaderLength = sizeof(ElfW(Ehdr));

}  // namespace

std::optional<std::uint64_t> bytesNeededBeyond(std::span<const unsigned char> head,
                                               std::uint64_t file_size) {
  const std::uint64_t too_far = UINT64_MAX;
  if (head.size() < EI_NIDENT || std::memcmp(head.data(), ELFMAG, SELFMAG) != 0 ||
      head[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32)) {
    return std::nullopt;
  }
  if (file_size < kHeaderLength || head.size() < kHeaderLength) return kHeaderLength;
  ElfW(Ehdr) header;
  std::memcpy(&header, head.data(), sizeof header);
  if (header.e_phentsize != sizeof(ElfW(Phdr))) return std::nullopt;  // dlopen refuses it
  const std::optional<std::uint64_t> headers_end =
      endOf(header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(ElfW(Phdr)));
  if (!headers_end || *headers_end > file_size) return headers_end.value_or(too_far);
  // With a 64-bit header of 64 bytes and three program headers of 56 right after it, the end is 64
  // + 168 = 232: a head of 64 bytes gets 232 back, and the loop below runs only once those bytes
  // are there.
  if (*headers_end > head.size()) return *headers_end;  // the caller read too little to tell
  std::uint64_t needed = *headers_end;
  for (std::size_t i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) segment;
    // Copied out, since nothing aligns these bytes for the struct.
    std::memcpy(&segment, head.data() + header.e_phoff + i * sizeof segment, sizeof segment);
    const std::optional<std::uint64_t> end = endOf(segment.p_offset, segment.p_filesz);
    needed = std::max(needed, end.value_or(too_far));
  }
  return needed > file_size ? std::optional<std::uint64_t>(needed) : std::nullopt;
}

std::optional<std::string> whyCutShort(const std::string& path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return std::nullopt;
  const auto size = static_cast<std::uint64_t>(file.tellg());
  // The ELF header, then as far as its program headers go (they come early in every object).
  std::vector<unsigned char> head(std::min<std::uint64_t>(size, kHeaderLength));
  file.seekg(0);
  if (!file.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()))) {
    return std::nullopt;
  }
  std::optional<std::uint64_t> needed = bytesNeededBeyond(head, size);
  if (needed && *needed <= size && *needed > head.size()) {
    head.resize(static_cast<std::size_t>(*needed));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(head.data()),
                   static_cast<std::streamsize>(head.size()))) {
      return std::nullopt;
    }
    needed = bytesNeededBeyond(head, size);
  }
  if (!needed) return std::nullopt;
  return escapedForMessage(path) + " is cut short at " + std::to_string(size) +
         " bytes, its contents need " + std::to_string(*needed);
}

}  // namespace chroma80
