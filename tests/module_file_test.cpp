// The check made before the SDL module is loaded: an ELF file cut short anywhere (in its header,
// its program headers or its segments) is found, with the bytes it needs, and a whole one passes.
// The test binary itself is the ELF file cut.
#include "app/module_file.h"

#include <gtest/gtest.h>
#include <link.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/run_binary.h"

namespace chroma80 {
namespace {

// Opening at the end makes tellg give the size for the buffer; the seek back to 0 must come before
// the read, which would otherwise start at the end and get nothing.
std::vector<unsigned char> thisBinary() {
  std::ifstream file("/proc/self/exe", std::ios::binary | std::ios::ate);
  std::vector<unsigned char> bytes(static_cast<std::size_t>(file.tellg()));
  file.seekg(0);
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// Where the last of its segments ends (the section headers may follow: no loader reads them).
std::size_t segmentsEnd(const std::vector<unsigned char>& elf, const ElfW(Ehdr) & header) {
  // The largest end is kept because the headers need not be in the order of their offsets.
  // p_filesz counts, not p_memsz: zero-filled memory takes no bytes of the file.
  std::size_t end = 0;
  for (std::size_t i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) segment;
    // Copied out, since a byte buffer promises no alignment for the header type.
    std::memcpy(&segment, elf.data() + header.e_phoff + i * sizeof segment, sizeof segment);
    end = std::max<std::size_t>(end, segment.p_offset + segment.p_filesz);
  }
  return end;
}

// The buffer must hold at least a whole ELF header; the size is not checked here.
ElfW(Ehdr) headerOf(const std::vector<unsigned char>& elf) {
  ElfW(Ehdr) header;
  std::memcpy(&header, elf.data(), sizeof header);
  return header;
}

TEST(ModuleFile, AFileCutShortAnywhereIsFoundAndAWholeOnePasses) {
  const std::vector<unsigned char> elf = thisBinary();
  // Keeps the fixed cut at 20,000 bytes inside the buffer and well short of its end.
  ASSERT_GT(elf.size(), 100'000u);
  const ElfW(Ehdr) header = headerOf(elf);
  // The first byte after the program headers: on a 64-bit machine, 13 headers of 56 bytes from
  // offset 64 would end at 792.
  const std::uint64_t headers_end = header.e_phoff + header.e_phnum * sizeof(ElfW(Phdr));
  const struct {
    const char* what;
    std::size_t kept;
  } cut[] = {
      {"within the ELF header", 40},
      {"after the ELF header", sizeof(ElfW(Ehdr))},
      {"within the program headers", static_cast<std::size_t>(headers_end) - 1},
      {"after the program headers", static_cast<std::size_t>(headers_end)},
      {"at 20,000 bytes", 20'000},
      {"one byte short of its last segment's end", segmentsEnd(elf, header) - 1},
  };
  for (const auto& c : cut) {
    const std::span<const unsigned char> kept(elf.data(), c.kept);
    const std::optional<std::uint64_t> needed = bytesNeededBeyond(kept, c.kept);
    // Stops the test here, as the next lines read the value.
    ASSERT_TRUE(needed) << "cut " << c.what << ": taken as whole";
    // Only bounds are checked, because the exact need depends on how this binary was linked: more
    // than was kept, and no more than the whole file has.
    EXPECT_GT(*needed, c.kept) << c.what;
    EXPECT_LE(*needed, elf.size()) << c.what;
  }
  EXPECT_EQ(bytesNeededBeyond(elf, elf.size()), std::nullopt) << "the whole file";
  EXPECT_EQ(bytesNeededBeyond(elf, segmentsEnd(elf, header)), std::nullopt)
      << "without its section headers";
  // With 40 bytes the header cannot be read yet, so the need is exactly the header's own size.
  EXPECT_EQ(bytesNeededBeyond({elf.data(), 40}, 40), sizeof(ElfW(Ehdr)));
}

TEST(ModuleFile, WhatIsNoElfFileOfThisClassIsLeftToTheLoader) {
  std::vector<unsigned char> elf = thisBinary();
  const std::string text = "#!/bin/sh\necho not a module\n";
  EXPECT_EQ(bytesNeededBeyond({reinterpret_cast<const unsigned char*>(text.data()), text.size()},
                              text.size()),
            std::nullopt);
  // Turned to the class this machine does not use. Cut at 20,000 bytes, the same file would be
  // reported if its class were still the right one.
  elf[EI_CLASS] = sizeof(void*) == 8 ? ELFCLASS32 : ELFCLASS64;
  EXPECT_EQ(bytesNeededBeyond({elf.data(), 20'000}, 20'000), std::nullopt);
}

TEST(ModuleFile, ProgramHeadersPastAnyFileAreCutShortNotWrappedAround) {
  std::vector<unsigned char> elf = thisBinary();
  ElfW(Ehdr) header = headerOf(elf);
  // In 64 bits this is 2^64 - 9. Adding one header of 56 bytes would wrap round to 47, which lies
  // within the file and would pass for whole.
  header.e_phoff = ~ElfW(Off){0} - 8;
  std::memcpy(elf.data(), &header, sizeof header);
  const std::optional<std::uint64_t> needed = bytesNeededBeyond(elf, elf.size());
  ASSERT_TRUE(needed);
  EXPECT_GT(*needed, elf.size());
}

TEST(ModuleFile, TheReasonNamesTheFileItsSizeAndWhatItNeeds) {
  const std::vector<unsigned char> elf = thisBinary();
  const std::string path = testing::makeTempDir() + "/cut.so";
  // The stream is a temporary, closed at the end of the statement, so the bytes are on file before
  // whyCutShort reads them.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(elf.data()), 20'000);
  const std::optional<std::string> why = whyCutShort(path);
  ASSERT_TRUE(why);
  EXPECT_TRUE(why->starts_with(path + " is cut short at 20000 bytes, its contents need ")) << *why;
  // Opening the same path again empties it first, so the whole binary replaces the cut one.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(elf.data()), static_cast<std::streamsize>(elf.size()));
  EXPECT_EQ(whyCutShort(path), std::nullopt);
}

}  // namespace
}  // namespace chroma80
