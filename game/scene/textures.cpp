// Turning bitmap files into OpenGL textures: the general loader and the ball loader.
#include "scene/textures.h"

#include <GL/glu.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "scene/bmp_file.h"

TextureSet textures;

namespace {

// Every ball picture passes through here; one load at a time, on the GL thread.
std::uint8_t ball_staging[BALL_TEXTURE_SIZE * BALL_TEXTURE_SIZE * 4];

void swap_red_and_blue(std::vector<std::uint8_t>& pixels) {
  for (std::size_t p = 0; p + 2 < pixels.size(); p += 3) std::swap(pixels[p], pixels[p + 2]);
}

}  // namespace

GLuint load_texture(const char* path, bool alpha, GLint min_filter, GLint mag_filter, GLint wrap) {
  BitmapInfo info;
  std::vector<std::uint8_t> pixels = read_bmp_file(path, &info);
  if (pixels.empty()) return 0;
  swap_red_and_blue(pixels);

  const int width = info.width(), height = static_cast<int>(info.height());
  const GLenum target = height == 1 ? GL_TEXTURE_1D : GL_TEXTURE_2D;
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(target, name);
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, mag_filter);
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, min_filter);
  glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

  std::vector<std::uint8_t> rgba;
  const std::uint8_t* upload = pixels.data();
  GLint components = 3;
  GLenum format = GL_RGB;
  if (alpha) {
    // Brightness becomes opacity: black is fully transparent, white opaque.
    rgba.resize(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t p = 0, q = 0; p < pixels.size(); p += 3, q += 4) {
      rgba[q] = pixels[p];
      rgba[q + 1] = pixels[p + 1];
      rgba[q + 2] = pixels[p + 2];
      rgba[q + 3] = static_cast<std::uint8_t>((pixels[p] + pixels[p + 1] + pixels[p + 2]) / 3);
    }
    upload = rgba.data();
    components = 4;
    format = GL_RGBA;
  }

  // Rows are tightly packed: a one-pixel-high picture need not fill 4-byte rows.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const bool single_level = min_filter == GL_NEAREST || min_filter == GL_LINEAR;
  if (target == GL_TEXTURE_1D) {
    if (single_level)
      glTexImage1D(GL_TEXTURE_1D, 0, components, width, 0, format, GL_UNSIGNED_BYTE, upload);
    else
      gluBuild1DMipmaps(GL_TEXTURE_1D, components, width, format, GL_UNSIGNED_BYTE, upload);
  } else {
    if (single_level)
      glTexImage2D(GL_TEXTURE_2D, 0, components, width, height, 0, format, GL_UNSIGNED_BYTE, upload);
    else
      gluBuild2DMipmaps(GL_TEXTURE_2D, components, width, height, format, GL_UNSIGNED_BYTE, upload);
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  return name;
}

GLuint load_ball_texture(const char* path) {
  BitmapInfo info;
  std::vector<std::uint8_t> pixels = read_bmp_file(path, &info);
  if (pixels.empty()) return 0;
  const int width = info.width(), height = static_cast<int>(info.height());
  // The staging buffer holds rows of exactly 128 pixels, at most 128 of them.
  if (width != BALL_TEXTURE_SIZE || height > BALL_TEXTURE_SIZE) return 0;
  swap_red_and_blue(pixels);

  // Upside down against the general loader: source row r lands on row height - 1 - r.
  const int count = width * height;
  for (int p = 0; p < count; ++p) {
    int r = p / width, c = p % width;
    int row = height - 1 - r;
    std::uint8_t* out = ball_staging + (static_cast<std::size_t>(row) * BALL_TEXTURE_SIZE + c) * 4;
    out[0] = pixels[p * 3];
    out[1] = pixels[p * 3 + 1];
    out[2] = pixels[p * 3 + 2];
    out[3] = 255;
  }

  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, ball_staging);
  return name;
}
