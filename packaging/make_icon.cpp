// Build tool: turns one of the program's own exported pictures into a square icon, nearest pixel,
// so that the icon is a screen of chroma80 and nothing drawn by hand.
//   make_icon IN.png SIZE OUT.png
#include <stb_image.h>
#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kChannels = 3;

// The source pixel whose centre is nearest to the centre of pixel out of size pixels.
int nearest(int out, int size, int source_size) {
  return static_cast<int>((2L * out + 1) * source_size / (2L * size));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_icon IN.png SIZE OUT.png\n");
    return 2;
  }
  const int size = std::atoi(argv[2]);
  int width = 0;
  int height = 0;
  int channels = 0;
  const std::unique_ptr<unsigned char, void (*)(void*)> picture(
      stbi_load(argv[1], &width, &height, &channels, kChannels), stbi_image_free);
  if (!picture || size < 1 || size > 1024) {
    std::fprintf(stderr, "make_icon: cannot read %s or bad size %s\n", argv[1], argv[2]);
    return 2;
  }
  std::vector<unsigned char> icon(static_cast<std::size_t>(size) * size * kChannels);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const unsigned char* from =
          picture.get() +
          (static_cast<std::size_t>(nearest(y, size, height)) * width + nearest(x, size, width)) *
              kChannels;
      std::copy(from, from + kChannels,
                icon.data() + (static_cast<std::size_t>(y) * size + x) * kChannels);
    }
  }
  if (stbi_write_png(argv[3], size, size, kChannels, icon.data(), size * kChannels) == 0) {
    std::fprintf(stderr, "make_icon: cannot write %s\n", argv[3]);
    return 2;
  }
  return 0;
}
