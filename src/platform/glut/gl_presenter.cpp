// The page and its palette as two textures, looked up by a shader.
#include "platform/glut/gl_presenter.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>

namespace console::glut {

namespace {

// The quad carries texture coordinates with row 0 of the page at the top.
const char* const vertexSource = R"(#version 120
void main() {
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = gl_Vertex;
}
)";

// Looks each page texel up in the palette. Two programs rather than one with a branch: a
// software renderer would run both sides of it for every fragment.
const char* const nearestSource = R"(#version 120
uniform sampler2D indices;
uniform sampler2D palette;
void main() {
    float index = texture2D(indices, gl_TexCoord[0].xy).r;
    gl_FragColor = texture2D(palette, vec2((floor(index * 255.0 + 0.5) + 0.5) / 256.0, 0.5));
}
)";

// Smoothing filters the looked-up colours, not the indices, so it blends four neighbours by
// hand.
const char* const smoothSource = R"(#version 120
uniform sampler2D indices;
uniform sampler2D palette;
uniform vec2 pageSize;

vec4 colourOf(vec2 texel) {
    float index = texture2D(indices, (texel + 0.5) / pageSize).r;
    return texture2D(palette, vec2((floor(index * 255.0 + 0.5) + 0.5) / 256.0, 0.5));
}

void main() {
    vec2 q = gl_TexCoord[0].xy * pageSize - 0.5;
    vec2 base = floor(q);
    vec2 f = q - base;
    vec2 lo = clamp(base, vec2(0.0), pageSize - 1.0);
    vec2 hi = clamp(base + 1.0, vec2(0.0), pageSize - 1.0);
    vec4 top = mix(colourOf(lo), colourOf(vec2(hi.x, lo.y)), f.x);
    vec4 bottom = mix(colourOf(vec2(lo.x, hi.y)), colourOf(hi), f.x);
    gl_FragColor = mix(top, bottom, f.y);
}
)";

// Returns the shader's name, or 0 when it does not compile; the failed shader is deleted here, so
// the caller has nothing to release.
GLuint compile(GLenum kind, const char* source) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Compiles and links one fragment shader with the shared vertex shader. Returns 0 when any step
// fails, and setUp then falls back to colours made on the CPU.
GLuint buildProgram(const char* fragmentSource) {
    GLuint vertex = compile(GL_VERTEX_SHADER, vertexSource);
    GLuint fragment = compile(GL_FRAGMENT_SHADER, fragmentSource);
    GLuint program = 0;
    if (vertex && fragment) {
        program = glCreateProgram();
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        glLinkProgram(program);
        GLint ok = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) {
            glDeleteProgram(program);
            program = 0;
        }
    }
    // A shader attached to a linked program is only marked for deletion and lives as long as the
    // program, so both can be let go here.
    if (vertex) glDeleteShader(vertex);
    if (fragment) glDeleteShader(fragment);
    if (program) {
        // glUniform1i writes to the program in use, hence the bind first. Units 0 and 1 must match
        // those upload binds the page and the palette to; the program keeps the values, so they
        // are set once.
        glUseProgram(program);
        glUniform1i(glGetUniformLocation(program, "indices"), 0);
        glUniform1i(glGetUniformLocation(program, "palette"), 1);
    }
    return program;
}

} // namespace

// A 640 x 400 page in a 1920 x 1080 window gets min(3, 2) = 2, so 1280 x 800 at (320, 140).
PagePlace placePage(int windowWidth, int windowHeight, int pageWidth, int pageHeight) {
    PagePlace place{0, 0, pageWidth, pageHeight};
    // An empty window or page gets the page's own size at the corner, which also keeps the
    // divisions below from dividing by zero.
    if (windowWidth <= 0 || windowHeight <= 0 || pageWidth <= 0 || pageHeight <= 0) return place;
    const int whole = std::min(windowWidth / pageWidth, windowHeight / pageHeight);
    if (whole >= 1) {
        place.width = pageWidth * whole;
        place.height = pageHeight * whole;
    } else if (int64_t(windowWidth) * pageHeight <= int64_t(windowHeight) * pageWidth) {
        // A 640 x 400 page in a 500 x 400 window: 500 * 400 <= 400 * 640, so the width becomes 500
        // and the height 400 * 500 / 640 = 312. The products are taken in 64 bits so they cannot
        // overflow, and max keeps a very flat page at least one pixel high.
        place.width = windowWidth; // the width decides
        place.height = std::max(1, int(int64_t(pageHeight) * windowWidth / pageWidth));
    } else {
        place.height = windowHeight;
        place.width = std::max(1, int(int64_t(pageWidth) * windowHeight / pageHeight));
    }
    place.x = (windowWidth - place.width) / 2;
    place.y = (windowHeight - place.height) / 2;
    return place;
}

void GlPresenter::setUp() {
    // Has to be set before glewInit, which reads it while loading the entry points.
    glewExperimental = GL_TRUE;
    const bool glew = glewInit() == GLEW_OK;
    if (glew && GLEW_VERSION_2_0) {
        program_ = buildProgram(nearestSource);
        smoothProgram_ = buildProgram(smoothSource);
        // Both programs or neither: upload and draw test program_ alone to choose the shader path.
        if (!program_ || !smoothProgram_)
            program_ = smoothProgram_ = 0;
        else
            pageSizeUniform_ = glGetUniformLocation(smoothProgram_, "pageSize");
    }
    if (!program_) std::fprintf(stderr, "tarvolique: no GLSL; presenting without shaders\n");
    glGenTextures(1, &pageTexture_);
    glGenTextures(1, &paletteTexture_);
    for (GLuint texture : {pageTexture_, paletteTexture_}) {
        // Nearest filtering matters for the shaders: a blend of two palette indices would be an
        // unrelated index. It also replaces the default minifying filter, which needs mipmaps that
        // are not made here.
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    // Page rows are bytes with no padding. With the default alignment of 4, a width that is not a
    // multiple of 4 would be read with skipped bytes and come out slanted.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
}

void GlPresenter::upload(const Frame& frame) {
    // The stored size starts at 0 x 0, so the first page counts as resized and its texture gets
    // storage before glTexSubImage2D is used on it.
    const bool resized = frame.width != pageWidth_ || frame.height != pageHeight_;
    pageWidth_ = frame.width;
    pageHeight_ = frame.height;
    if (program_) {
        // Indices as a one-channel texture, the palette as 256 x 1 colours (0xFFRRGGBB
        // in memory order is B, G, R, A).
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, pageTexture_);
        if (resized)
            glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE8, frame.width, frame.height, 0,
                         GL_LUMINANCE, GL_UNSIGNED_BYTE, frame.pixels);
        else
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frame.width, frame.height, GL_LUMINANCE,
                            GL_UNSIGNED_BYTE, frame.pixels);
        // The palette goes up only when it differs from the one the texture holds.
        if (!havePalette_ ||
            !std::equal(frame.palette, frame.palette + 256, uploadedPalette_.begin())) {
            std::copy(frame.palette, frame.palette + 256, uploadedPalette_.begin());
            havePalette_ = true;
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, paletteTexture_);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 1, 0, GL_BGRA,
                         GL_UNSIGNED_INT_8_8_8_8_REV, uploadedPalette_.data());
            // Unit 0 is made active again, while the palette stays bound on unit 1. The shader
            // path of draw binds no textures and relies on both bindings.
            glActiveTexture(GL_TEXTURE0);
        }
    } else {
        // Without shaders the page is turned into colours here.
        rgba_.resize(size_t(frame.width) * frame.height);
        for (size_t i = 0; i < rgba_.size(); ++i)
            rgba_[i] = frame.palette[frame.pixels[i]];
        glBindTexture(GL_TEXTURE_2D, pageTexture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, frame.width, frame.height, 0, GL_BGRA,
                     GL_UNSIGNED_INT_8_8_8_8_REV, rgba_.data());
    }
    haveFrame_ = true;
}

void GlPresenter::draw(int windowWidth, int windowHeight, bool stretch, bool smooth) {
    glViewport(0, 0, windowWidth, windowHeight);
    glClearColor(0, 0, 0, 1);
    // The clear ignores the viewport, so it blackens the whole window, including the bars around a
    // page that does not fill it.
    glClear(GL_COLOR_BUFFER_BIT);
    if (haveFrame_) {
        if (!stretch) {
            const PagePlace place = placePage(windowWidth, windowHeight, pageWidth_, pageHeight_);
            // OpenGL counts the viewport from the bottom of the window and placePage from the top.
            // With a window 401 high and a page 400 high, place.y is 0 and the viewport starts at
            // 1.
            glViewport(place.x, windowHeight - place.y - place.height, place.width, place.height);
            // A page scaled down is smoothed: nearest pixels would drop whole lines of text.
            smooth = place.width < pageWidth_;
        }
        if (program_) {
            glUseProgram(smooth ? smoothProgram_ : program_);
            if (smooth) glUniform2f(pageSizeUniform_, float(pageWidth_), float(pageHeight_));
        } else {
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, pageTexture_);
            const GLint filter = smooth ? GL_LINEAR : GL_NEAREST;
            // The filter is set on each draw because it can change between draws; the texture
            // holds real colours here, so linear blending is correct.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        }
        glBegin(GL_QUADS);
        // The corners span the whole viewport. The page's first row was uploaded first and lies at
        // t = 0, so the bottom corners take t = 1 and the top ones 0.
        glTexCoord2f(0, 1);
        glVertex2f(-1, -1);
        glTexCoord2f(1, 1);
        glVertex2f(1, -1);
        glTexCoord2f(1, 0);
        glVertex2f(1, 1);
        glTexCoord2f(0, 0);
        glVertex2f(-1, 1);
        glEnd();
    }
}

} // namespace console::glut
