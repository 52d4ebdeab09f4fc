// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// GL and GLU for the game's .cpp files, the one way in (no header includes
// this one). On Windows the system's gl.h pulls in all of windows.h, with
// its macros, unless it is told how the calls are declared: it is told
// here, so no file of the game sees windows.h.
#include "core/platform/Platform.h"

#if defined(_WIN32)
#ifndef APIENTRY
#define APIENTRY __stdcall
#endif
#ifndef WINGDIAPI
#define WINGDIAPI __declspec(dllimport)
#endif
#ifndef CALLBACK
#define CALLBACK __stdcall
#endif
#endif

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

// The calls past GL 1.1 that the game makes directly. On Windows
// opengl32.dll has only 1.1 and the rest comes from the driver by name, so
// these are looked up the same way on every system.
namespace gl {

inline void drawRangeElements(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type,
                              const void* indices) {
    static PFNGLDRAWRANGEELEMENTSPROC call = nullptr;
    if (call == nullptr) platform::loadGLCall(call, "glDrawRangeElements");
    if (call != nullptr)
        call(mode, start, end, count, type, indices);
    else // the same picture, without the range as a hint
        glDrawElements(mode, count, type, indices);
}

} // namespace gl
