#include "TableFinder.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace {

// A rule along one axis: at `at`, from `a` to `b`. Box edges are invisible
// lines: they part cells but draw no border.
struct Line {
    double at, a, b;
    double width;
    uint32_t colour;
    bool visible;
};

// Joins collinear lines that overlap or touch; a visible line wins over
// an invisible one it overlaps.
std::vector<Line> mergeLines(std::vector<Line> lines) {
    std::sort(lines.begin(), lines.end(), [](const Line& p, const Line& q) {
        return p.at != q.at ? p.at < q.at : p.a < q.a;
    });
    std::vector<Line> out;
    for (const Line& l : lines) {
        bool joined = false;
        for (Line& o : out) {
            if (std::fabs(o.at - l.at) <= 1 && l.a <= o.b + kGridSnap && l.b >= o.a - kGridSnap &&
                o.visible == l.visible) {
                o.a = std::min(o.a, l.a);
                o.b = std::max(o.b, l.b);
                o.width = std::max(o.width, l.width);
                joined = true;
                break;
            }
        }
        if (!joined) out.push_back(l);
    }
    return out;
}

std::vector<double> clusterValues(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::vector<std::vector<double>> groups;
    for (double v : values) {
        if (!groups.empty() && v - groups.back().back() <= kGridSnap) groups.back().push_back(v);
        else groups.push_back({v});
    }
    std::vector<double> out;
    for (const auto& g : groups) out.push_back(std::accumulate(g.begin(), g.end(), 0.0) / g.size());
    return out;
}

struct UnionFind {
    std::vector<int> parent;
    explicit UnionFind(size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
    int find(int i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    }
    void join(int a, int b) { parent[find(a)] = find(b); }
};

// The line along `at` that covers the middle of [a, b], if any.
const Line* borderAt(const std::vector<const Line*>& lines, double at, double a, double b) {
    const double mid = (a + b) / 2;
    const Line* best = nullptr;
    for (const Line* l : lines)
        if (std::fabs(l->at - at) <= kGridSnap && l->a - kGridSnap <= mid && mid <= l->b + kGridSnap)
            if (best == nullptr || (l->visible && !best->visible)) best = l;
    return best;
}

CellBorder borderOf(const Line* l) {
    CellBorder b;
    if (l != nullptr && l->visible) b = {true, l->width, l->colour};
    return b;
}

// A box that holds another box or a rule whole is a background, no cell.
bool isBackground(const PageBox& box, const PageRules& page) {
    auto inside = [&](double x0, double y0, double x1, double y1) {
        return x0 >= box.x0 + 1 && x1 <= box.x1 - 1 && y0 >= box.y0 + 1 && y1 <= box.y1 - 1;
    };
    for (const PageBox& o : page.boxes)
        if (&o != &box && inside(o.x0, o.y0, o.x1, o.y1)) return true;
    int rulesInside = 0;
    for (const PageRule& r : page.rules)
        if (inside(std::min(r.x0, r.x1), std::min(r.y0, r.y1), std::max(r.x0, r.x1), std::max(r.y0, r.y1)))
            ++rulesInside;
    return rulesInside >= 2;
}

FoundTable buildTable(const std::vector<const Line*>& hs, const std::vector<const Line*>& vs,
                      const std::vector<PageBox>& boxes) {
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    std::vector<double> xv, yv;
    for (const Line* h : hs) {
        x0 = std::min(x0, h->a), x1 = std::max(x1, h->b), y0 = std::min(y0, h->at), y1 = std::max(y1, h->at);
        yv.push_back(h->at);
    }
    for (const Line* v : vs) {
        y0 = std::min(y0, v->a), y1 = std::max(y1, v->b), x0 = std::min(x0, v->at), x1 = std::max(x1, v->at);
        xv.push_back(v->at);
    }
    xv.push_back(x0), xv.push_back(x1), yv.push_back(y0), yv.push_back(y1);
    FoundTable t;
    t.xs = clusterValues(xv);
    t.ys = clusterValues(yv);
    const int nr = t.rows(), nc = t.cols();
    if (nr < 1 || nc < 1) return t;
    t.cells.assign(static_cast<size_t>(nr * nc), TableCell{});
    for (int r = 0; r < nr; ++r) {
        for (int c = 0; c < nc; ++c) {
            TableCell& cell = t.at(r, c);
            cell.top = borderOf(borderAt(hs, t.ys[r], t.xs[c], t.xs[c + 1]));
            cell.bottom = borderOf(borderAt(hs, t.ys[r + 1], t.xs[c], t.xs[c + 1]));
            cell.left = borderOf(borderAt(vs, t.xs[c], t.ys[r], t.ys[r + 1]));
            cell.right = borderOf(borderAt(vs, t.xs[c + 1], t.ys[r], t.ys[r + 1]));
            const double cx = (t.xs[c] + t.xs[c + 1]) / 2, cy = (t.ys[r] + t.ys[r + 1]) / 2;
            for (const PageBox& b : boxes)
                if (b.x0 <= cx && cx <= b.x1 && b.y0 <= cy && cy <= b.y1) cell.shaded = true, cell.shade = b.fill;
        }
    }
    // Cells without a line between them are one cell; only rectangular
    // areas are merged, anything else keeps the finest grid.
    UnionFind uf(static_cast<size_t>(nr * nc));
    for (int r = 0; r < nr; ++r)
        for (int c = 0; c < nc; ++c) {
            if (c + 1 < nc && borderAt(vs, t.xs[c + 1], t.ys[r], t.ys[r + 1]) == nullptr)
                uf.join(r * nc + c + 1, r * nc + c);
            if (r + 1 < nr && borderAt(hs, t.ys[r + 1], t.xs[c], t.xs[c + 1]) == nullptr)
                uf.join((r + 1) * nc + c, r * nc + c);
        }
    std::map<int, std::vector<int>> areas;
    for (int i = 0; i < nr * nc; ++i) areas[uf.find(i)].push_back(i);
    for (const auto& [root, members] : areas) {
        if (members.size() < 2) continue;
        int r0 = nr, r1 = -1, c0 = nc, c1 = -1;
        for (int i : members) r0 = std::min(r0, i / nc), r1 = std::max(r1, i / nc), c0 = std::min(c0, i % nc), c1 = std::max(c1, i % nc);
        if (static_cast<int>(members.size()) != (r1 - r0 + 1) * (c1 - c0 + 1)) continue;
        TableCell& first = t.at(r0, c0);
        first.rowSpan = r1 - r0 + 1;
        first.colSpan = c1 - c0 + 1;
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) {
                if (r == r0 && c == c0) continue;
                TableCell& cell = t.at(r, c);
                cell.covered = true;
                cell.ownerRow = r0;
                cell.ownerCol = c0;
            }
    }
    return t;
}

// Grids of the lines that meet, each with at least two rows and columns.
std::vector<FoundTable> gridsOf(std::vector<Line> hs, std::vector<Line> vs, const std::vector<PageBox>& boxes) {
    hs = mergeLines(std::move(hs));
    vs = mergeLines(std::move(vs));
    const size_t nh = hs.size();
    UnionFind uf(nh + vs.size());
    for (size_t i = 0; i < nh; ++i)
        for (size_t j = 0; j < vs.size(); ++j)
            if (hs[i].a - kGridSnap <= vs[j].at && vs[j].at <= hs[i].b + kGridSnap &&
                vs[j].a - kGridSnap <= hs[i].at && hs[i].at <= vs[j].b + kGridSnap)
                uf.join(static_cast<int>(i), static_cast<int>(nh + j));
    std::map<int, std::pair<std::vector<const Line*>, std::vector<const Line*>>> groups;
    for (size_t i = 0; i < nh; ++i) groups[uf.find(static_cast<int>(i))].first.push_back(&hs[i]);
    for (size_t j = 0; j < vs.size(); ++j) groups[uf.find(static_cast<int>(nh + j))].second.push_back(&vs[j]);
    std::vector<FoundTable> tables;
    for (const auto& [root, group] : groups) {
        if (group.first.empty() || group.second.empty()) continue;
        FoundTable t = buildTable(group.first, group.second, boxes);
        if (t.rows() < 2 || t.cols() < 2) continue;
        tables.push_back(std::move(t));
    }
    return tables;
}

}  // namespace

bool FoundTable::cellAt(double x, double y, int& row, int& col) const {
    if (!contains(x, y) || rows() < 1 || cols() < 1) return false;
    col = 0, row = 0;
    while (col + 1 < cols() && xs[col + 1] <= x) ++col;
    while (row + 1 < rows() && ys[row + 1] <= y) ++row;
    const TableCell& cell = at(row, col);
    if (cell.covered) row = cell.ownerRow, col = cell.ownerCol;
    return true;
}

std::vector<FoundTable> findTables(const PageRules& page) {
    std::vector<Line> hs, vs;
    for (const PageRule& r : page.rules) {
        if (r.y0 == r.y1 && std::fabs(r.x1 - r.x0) >= 2)
            hs.push_back({r.y0, std::min(r.x0, r.x1), std::max(r.x0, r.x1), r.width, r.colour, true});
        else if (r.x0 == r.x1 && std::fabs(r.y1 - r.y0) >= 2)
            vs.push_back({r.x0, std::min(r.y0, r.y1), std::max(r.y0, r.y1), r.width, r.colour, true});
    }
    std::vector<PageBox> cellBoxes;
    // White boxes shade nothing on a white page.
    for (const PageBox& b : page.boxes)
        if ((b.fill & 0xF0F0F0) != 0xF0F0F0 && !isBackground(b, page)) cellBoxes.push_back(b);
    // Ruled grids, shaded by the boxes under their cells.
    std::vector<FoundTable> tables = gridsOf(std::move(hs), std::move(vs), cellBoxes);
    // Grids of shaded boxes alone: the boxes' edges part the cells but draw
    // no border. A box on its own (a highlighted word) makes no grid.
    std::vector<Line> bh, bv;
    for (const PageBox& b : cellBoxes) {
        bh.push_back({b.y0, b.x0, b.x1, 0, b.fill, false});
        bh.push_back({b.y1, b.x0, b.x1, 0, b.fill, false});
        bv.push_back({b.x0, b.y0, b.y1, 0, b.fill, false});
        bv.push_back({b.x1, b.y0, b.y1, 0, b.fill, false});
    }
    for (FoundTable& t : gridsOf(std::move(bh), std::move(bv), cellBoxes)) {
        // Most cells filled by a box of their own: a grid of boxes, not
        // highlights of a few lines of text that touch.
        int own = 0;
        for (int r = 0; r < t.rows(); ++r)
            for (int c = 0; c < t.cols(); ++c)
                for (const PageBox& b : cellBoxes)
                    if (std::fabs(b.x0 - t.xs[c]) <= kGridSnap && std::fabs(b.x1 - t.xs[c + 1]) <= kGridSnap &&
                        std::fabs(b.y0 - t.ys[r]) <= kGridSnap && std::fabs(b.y1 - t.ys[r + 1]) <= kGridSnap) {
                        ++own;
                        break;
                    }
        if (own * 4 >= static_cast<int>(t.cells.size()) * 3) tables.push_back(std::move(t));
    }
    // A grid inside another table's box belongs to that table: as an
    // inner table when it lies in one of its cells and no deeper.
    auto area = [](const FoundTable& t) { return (t.xs.back() - t.xs.front()) * (t.ys.back() - t.ys.front()); };
    auto inside = [&](const FoundTable& a, const FoundTable& b) {
        return b.xs.front() <= a.xs.front() + 1 && b.xs.back() >= a.xs.back() - 1 && b.ys.front() <= a.ys.front() + 1 &&
               b.ys.back() >= a.ys.back() - 1 && area(b) > area(a);
    };
    // Per table, how many tables it lies inside, and one of them.
    std::vector<int> hosts(tables.size(), 0);
    std::vector<size_t> hostOf(tables.size(), 0);
    for (size_t i = 0; i < tables.size(); ++i)
        for (size_t j = 0; j < tables.size(); ++j)
            if (j != i && inside(tables[i], tables[j])) ++hosts[i], hostOf[i] = j;
    for (size_t i = 0; i < tables.size(); ++i) {
        // A table of the page, or one nested deeper (left out).
        if (hosts[i] != 1) continue;
        FoundTable& host = tables[hostOf[i]];
        const FoundTable& t = tables[i];
        int r0, c0, r1, c1;
        // Within one cell: its corners inside the same merged area.
        if (!host.cellAt(t.xs.front() + 1, t.ys.front() + 1, r0, c0) ||
            !host.cellAt(t.xs.back() - 1, t.ys.back() - 1, r1, c1) || r0 != r1 || c0 != c1)
            continue;
        host.inner.push_back(t);
        host.inner.back().hostRow = r0;
        host.inner.back().hostCol = c0;
    }
    std::vector<FoundTable> out;
    for (size_t i = 0; i < tables.size(); ++i)
        if (hosts[i] == 0) out.push_back(std::move(tables[i]));
    std::sort(out.begin(), out.end(), [](const FoundTable& a, const FoundTable& b) { return a.ys.front() < b.ys.front(); });
    return out;
}
