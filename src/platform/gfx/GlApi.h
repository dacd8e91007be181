#pragma once

// OpenGL entry points past version 1.1, fetched from the context once it is current. Only
// the graphics stand-in's own sources include this (and with it the OpenGL headers).

#define GL_GLEXT_PROTOTYPES 0
#include <GL/gl.h>
#include <GL/glext.h>

// Not every glext.h declares this compatibility entry point's pointer type.
using VelmoraClientActiveTexture = void(APIENTRYP)(GLenum);

#define VELMORA_GL_FUNCTIONS(X)                                                   \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                                    \
    X(VelmoraClientActiveTexture, glClientActiveTexture)                          \
    X(PFNGLDRAWRANGEELEMENTSPROC, glDrawRangeElements)                            \
    X(PFNGLGENBUFFERSPROC, glGenBuffers)                                          \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                                    \
    X(PFNGLBINDBUFFERPROC, glBindBuffer)                                          \
    X(PFNGLBUFFERDATAPROC, glBufferData)                                          \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                                \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                          \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                                \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)                  \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)                \
    X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)                              \
    X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)                        \
    X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)                              \
    X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)                        \
    X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer)

struct GlApi {
#define VELMORA_GL_MEMBER(type, name) type name = nullptr;
    VELMORA_GL_FUNCTIONS(VELMORA_GL_MEMBER)
#undef VELMORA_GL_MEMBER

    // Fetches every entry point from the current context; false if one is missing.
    bool load();
};
