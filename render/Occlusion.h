// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Which pixels the opaque balls drawn so far are sure to cover, and how near:
// the viewport in cells of 4 x 4 pixels. A cell holds the distance from the
// eye within which one ball covers all of it, and a mask of the pixel centres
// that balls cover within a second distance. A ball or burst that lies behind
// covered pixels everywhere it could touch adds no pixel. Every answer errs
// towards "may show".
#include <cstdint>

struct Vec3;

class OcclusionGrid {
  public:
    static constexpr int cellSize = 4;
    static constexpr int maxColumns = 512; // viewports up to 2048 x 1536
    static constexpr int maxRows = 384;

    // Column-major modelview and projection, the viewport (x, y, width, height)
    // and the depth buffer's bits. False, and nothing is ever hidden, unless
    // the view is rigid, the projection a plain symmetric perspective and the
    // viewport fits the grid.
    bool begin(const double modelview[16], const double projection[16], const int viewport[4],
               int depthBits);
    bool active() const { return active_; }
    void stop() { active_ = false; }

    // An opaque ball whose surface encloses the sphere of radius `inner`
    // around its centre and lies within `outer` of it. Added nearest first,
    // pieces of several balls that together cover a cell count the most.
    void addOccluder(const Vec3& centre, float inner, float outer);
    // True when every pixel a shape inside this sphere could touch is covered,
    // nearer, by occluders.
    bool hidden(const Vec3& centre, float radius) const;
    // Where the vertices of a model lie on the screen: `model` takes them to
    // the world (rows of 3 x 4); each gets the cells holding the pixels it may
    // reach, grown by the slack, or none when it lies off the screen, near the
    // eye or within reach of the viewport's edge (where nothing is covered).
    struct Vertex {
        int left, right, top, bottom; // cells; empty when right < left
    };
    // False, with nothing written, when the grid is not in use.
    bool placeVertices(const double model[12], const float (*positions)[3], int count,
                       Vertex* out) const;
    // What covers a shape none of whose points lies nearer than `nearest`
    // must lie within: nearer by a margin, and in front by steps the depth
    // buffer resolves. Rounded down to a float, so a plain compare with the
    // stored floats errs towards "may show"; 0 when nothing can cover it.
    float coverBound(double nearest) const;
    // Whether any of a few cells spread over a sphere's image is covered
    // wholly within `bound`: when none is, its faces are hardly worth testing.
    bool coversSomeOf(const Vec3& centre, float radius, float bound) const;
    // The cells that a model's placed vertices reach, a bit each, set where
    // the cell is covered wholly within a bound: a triangle then asks one
    // word per row instead of every cell.
    class CoverMap {
      public:
        static constexpr int maxWidth = 64;

      private:
        friend class OcclusionGrid;
        float bound_ = 0.0f;
        int left_ = 0, right_ = -1, top_ = 0, bottom_ = -1; // the cells mapped
        bool bits_ = false; // false: wider than a word, the grid is asked instead
        uint64_t rows_[maxRows] = {};
    };
    void mapCover(const Vertex* placed, int count, float bound, CoverMap& map) const;
    // True when the cells that a triangle with these vertices (placed, and
    // mapped with the others) may reach are all covered wholly within the
    // map's bound (of coverBound for the triangle).
    bool coversTriangle(const Vertex& a, const Vertex& b, const Vertex& c,
                        const CoverMap& map) const;
    // Whether a sphere lies wholly beyond the near plane.
    bool beyondNear(const Vec3& centre, double radius) const;
    // Whether the depth buffer surely orders two points on one ray, the second
    // `gap` behind the first at `distance` from the eye.
    bool resolves(double distance, double gap) const;

  private:
    bool toEye(const Vec3& world, double eye[3]) const;
    double windowDepth(double distance) const; // on the view axis
    // Screen bounds (window pixels) of a sphere in eye space; false when the
    // sphere reaches near the eye plane.
    bool screenBounds(const double eye[3], double radius, double& x0, double& y0, double& x1,
                      double& y1) const;
    // The pixel centres within `angle` of the ray `axis` (a unit vector in eye
    // space), with what each row's span needs.
    struct Cone {
        double a0, a1, a2;  // the axis
        double cos2;        // cos^2 of the angle
        double spread;      // cos2 - a0^2: no row has a span unless it is positive
        double spreadShare; // 1 / spread, or 0
    };
    static Cone cone(const double axis[3], double cosine);
    // Pixel columns [first, last] of row `py`, within [lo, hi], whose centres
    // lie inside the cone; false when none do.
    bool rowSpan(const Cone& cone, int py, int lo, int hi, int& first, int& last) const;
    // The spans of one cell row's pixel rows (those within [top, bottom]),
    // as rowSpan gives them, and the bits they cover in each cell.
    struct RowSpans {
        bool has[cellSize];
        int first[cellSize], last[cellSize];
        int lo, hi;         // pixel columns of all the spans together
        int fullLo, fullHi; // cells every row covers wholly
        uint16_t bits(int column) const;
    };
    // False when no pixel row of the cell row has a span.
    bool rowSpans(const Cone& cone, int row, int top, int bottom, int lo, int hi,
                  RowSpans& out) const;
    // Whether every cell of columns [left, right] and rows [top, bottom] is
    // covered wholly within `bound`.
    bool cellsCovered(int left, int right, int top, int bottom, float bound) const;
    // A cell that occluders cover in part.
    void coverPart(int column, int row, uint16_t bits, float distance);

    bool active_ = false;
    double view_[12] = {};   // rows of the rigid view: 3 x (rotation | translation)
    double sx_ = 0, sy_ = 0; // pixels per unit of x / -z and y / -z
    double unitsPerRow_ = 0; // 1 / sy_
    double cx_ = 0, cy_ = 0; // viewport pixel coordinates of the view axis
    double near_ = 0, far_ = 0;
    int width_ = 0, height_ = 0; // viewport in pixels
    int columns_ = 0, rows_ = 0;
    // Cells written since the last clear: rows [dirtyTop, dirtyBottom], columns
    // [dirtyLeft, dirtyRight]; empty when top > bottom.
    int dirtyTop_ = 0, dirtyBottom_ = maxRows - 1, dirtyLeft_ = 0, dirtyRight_ = maxColumns - 1;
    double depthStep_ = 0;                   // smallest trusted step of window depth
    float whole_[maxRows][maxColumns] = {};  // one occluder covers the cell within this
    float masked_[maxRows][maxColumns] = {}; // the covered centres lie within this
    uint16_t mask_[maxRows][maxColumns] = {};
};
