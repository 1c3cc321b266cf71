/*
 * Converts vertices between the fixed layouts by copying the fields they share and fitting the
 * texture pairs to the target. The caller owns out, which is returned for chaining.
 */
#include "engine3d/vertex_records.h"

namespace {
// Fields are matched by name because their offsets differ: the normal is at byte 12 in Vertex36
// but at 16 in Vertex40, so a block copy would not do.
template <typename Out, typename In>
void copy_lit(Out& out, const In& in) {
  out.position = in.position;
  out.normal = in.normal;
  out.diffuse = in.diffuse;
}
}  // namespace

Vertex36& vertex36_from_vertex60(Vertex36& out, const Vertex60& in) {
  copy_lit(out, in);
  out.tex = in.tex[0];
  return out;
}

Vertex36& vertex36_from_vertex72(Vertex36& out, const Vertex72& in) {
  copy_lit(out, in);
  out.tex = in.tex;
  return out;
}

Vertex36& vertex36_from_vertex40(Vertex36& out, const Vertex40& in) {
  copy_lit(out, in);
  out.tex = in.tex;
  return out;
}

Vertex60& vertex60_from_vertex36(Vertex60& out, const Vertex36& in) {
  copy_lit(out, in);
  for (TexCoord& t : out.tex) t = in.tex;
  return out;
}

Vertex60& vertex60_from_vertex72(Vertex60& out, const Vertex72& in) {
  copy_lit(out, in);
  for (TexCoord& t : out.tex) t = in.tex;
  return out;
}

Vertex24& vertex24_from_vertex36(Vertex24& out, const Vertex36& in) {
  out.position = in.position;
  out.diffuse = in.diffuse;
  out.tex = in.tex;
  return out;
}

Vertex72& vertex72_from_vertex36(Vertex72& out, const Vertex36& in) {
  copy_lit(out, in);
  out.tex = in.tex;
  return out;
}

Vertex72& vertex72_from_vertex60(Vertex72& out, const Vertex60& in) {
  copy_lit(out, in);
  out.tex = in.tex[0];
  return out;
}

Vertex40& vertex40_from_vertex36(Vertex40& out, const Vertex36& in) {
  out.position = in.position;
  // The second matrix of a one-weight blend gets the remainder, 1 - 1.0 = 0, so the vertex follows
  // the first matrix alone.
  out.blend_weight = 1.0f;
  out.normal = in.normal;
  out.diffuse = in.diffuse;
  out.tex = in.tex;
  return out;
}
