// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The one sphere every ball is drawn with, as a table of triangles read back
// from the ball sphere list itself (GL feedback): the same vertices, texture
// coordinates and triangles in the same order, without the empty triangles
// at the poles, drawn with one indexed call.

struct BallSphereMesh {
    static constexpr int maxVertices = 1024;
    static constexpr int maxIndices = 1536;

    float positions[maxVertices][3] = {};
    float texCoords[maxVertices][2] = {};
    unsigned short indices[maxIndices] = {};
    double normals[maxIndices / 3][3] = {}; // outward, one per triangle
    int vertexCount = 0;
    int indexCount = 0;
    bool ready = false;
};

extern BallSphereMesh ballSphereMesh;

// Reads the triangles of `ballSphereList` back (needs the list and a current
// context). When that fails the mesh stays not ready and the list is used.
void captureBallSphere();
void releaseBallSphere();

// Around a run of spheres: the vertex arrays on, then off again.
void beginBallSpheres();
void endBallSpheres();
// One unit sphere (inside a run).
void drawBallSphere();
// The faces of one unit sphere seen from `eye`, in the sphere's own
// coordinates, leaving out the back faces all of whose rays pass within
// `deep` of the centre: there the front faces lie nearer by more than the
// chord of that inner sphere, on every pixel. Only for an opaque sphere drawn
// with the depth test, wholly beyond the near plane. Triangles that `covered`
// finds hidden behind nearer shapes are left out too.
struct FaceCover {
    // Whether a triangle (its three indices into the mesh) is hidden.
    virtual bool covered(const unsigned short* triangle) const = 0;

  protected:
    ~FaceCover() = default;
};
// Writes the indices of the faces kept, in the mesh's order (at most
// indexCount), and returns their count. Safe to ask from several threads at
// once, each with a cover of its own.
int ballSphereFacesFrom(const double eye[3], double deep, unsigned short* indices,
                        const FaceCover* covered = nullptr);
