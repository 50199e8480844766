// Bitmap files and the textures made from them.
#include "scene/textures.h"

TextureSet textures;

GLuint load_texture(const char*, bool, GLint, GLint, GLint) { return 0; }
GLuint load_ball_texture(const char*) { return 0; }
