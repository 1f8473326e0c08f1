// Regions: shapes combined by GDI+'s combine modes, tested per point and
// rasterised per pixel into A8 masks.
#include "Canvexa.Cairo.h"

namespace Korvane {

// Keeps a region as an ordered list of steps, each a combine mode with a path, a nested region or
// neither, the last meaning the whole plane. Nothing is computed when shapes are combined; point
// tests and masks both replay the list from "outside everywhere", so order matters. The two
// replays must agree, which ties CombinedInside to OperatorOf.
KV_CLASS_IMPL(TCXRegion)

using namespace CXDetail;

namespace {

// Whether a point in A and/or B is in "A combined with B".
bool CombinedInside(TCXCombineMode AMode, bool A, bool B) {
  switch (AMode) {
  case CombineModeReplace: return B;
  case CombineModeIntersect: return A && B;
  case CombineModeUnion: return A || B;
  case CombineModeXor: return A != B;
  case CombineModeExclude: return A && !B;
  case CombineModeComplement: return B && !A;
  }
  return false;
}

// The Cairo operator that paints the combination of an A8 destination (A)
// and source (B) as CombinedInside does for one point.
cairo_operator_t OperatorOf(TCXCombineMode AMode) {
  // With coverage limited to 0 or 1, these match the boolean table: Exclude leaves A * (1 - B), so
  // 1 and 1 give 0.
  switch (AMode) {
  case CombineModeIntersect: return CAIRO_OPERATOR_IN;
  case CombineModeUnion: return CAIRO_OPERATOR_OVER;
  case CombineModeXor: return CAIRO_OPERATOR_XOR;
  case CombineModeExclude: return CAIRO_OPERATOR_DEST_OUT;
  case CombineModeComplement: return CAIRO_OPERATOR_OUT;
  default: return CAIRO_OPERATOR_SOURCE;
  }
}

cairo_surface_t* StepMask(const TCXRegion::TStep& S, int32_t W, int32_t H, const cairo_matrix_t& M) {
  if (S.Region) return RegionMask(*S.Region, W, H, M);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, W, H);
  cairo_t* cr = cairo_create(s);
  if (!S.Path) cairo_paint(cr);
  else {
    cairo_set_matrix(cr, &M);
    // Partial coverage would break the set logic: an edge pixel at 0.5 combined by Xor with itself
    // gives 0.5, not 0.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(cr, S.Path->GetFillMode() == FillModeWinding ? CAIRO_FILL_RULE_WINDING
                                                                     : CAIRO_FILL_RULE_EVEN_ODD);
    S.Path->Emit(cr, -1, TCXGraphicsPath::ReplayArea);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  return s;
}

} // namespace

cairo_surface_t* CXDetail::RegionMask(const TCXRegion& ARegion, int32_t AWidth, int32_t AHeight,
                                      const cairo_matrix_t& AMatrix) {
  // The new surface is all zero, the same start as IsVisible's false. The caller owns the result
  // and must destroy it.
  cairo_surface_t* acc = cairo_image_surface_create(CAIRO_FORMAT_A8, AWidth, AHeight);
  cairo_t* cr = cairo_create(acc);
  for (const TCXRegion::TStep& step : ARegion.Steps()) {
    cairo_surface_t* m = StepMask(step, AWidth, AHeight, AMatrix);
    cairo_set_operator(cr, OperatorOf(step.Mode));
    cairo_set_source_surface(cr, m, 0, 0);
    // Painting the whole surface lets Intersect and Complement also clear pixels the operand does
    // not cover.
    cairo_paint(cr);
    cairo_surface_destroy(m);
  }
  cairo_destroy(cr);
  cairo_surface_flush(acc);
  return acc;
}

TCXRegion::TCXRegion(const TCXRectF& R) { Combine(R, CombineModeReplace); }

TCXRegion::TCXRegion(const TCXGraphicsPath& APath) { Combine(APath, CombineModeReplace); }

Ref<TCXRegion> TCXRegion::Clone() const {
  // Operands are never changed in place (Transform replaces them), so the
  // copy may share them.
  Ref<TCXRegion> r = TCXRegion::Create();
  r->FSteps = FSteps;
  return r;
}

void TCXRegion::MakeInfinite() { FSteps = {{CombineModeReplace, nullptr, nullptr}}; }

// A path with no figures covers nothing, whereas a null path would mean the whole plane.
void TCXRegion::MakeEmpty() { FSteps = {{CombineModeReplace, TCXGraphicsPath::Create(), nullptr}}; }

void TCXRegion::Append(TStep AStep) {
  // Checked before the list is touched, so a bad mode leaves the region unchanged.
  if (AStep.Mode > CombineModeComplement) throw ECXException();
  if (AStep.Mode == CombineModeReplace) FSteps.clear();
  FSteps.push_back(std::move(AStep));
}

void TCXRegion::Combine(const TCXRectF& R, TCXCombineMode AMode) {
  Ref<TCXGraphicsPath> p = TCXGraphicsPath::Create();
  p->AddRectangle(R); // an empty rectangle adds nothing: an empty shape
  Append({AMode, p, nullptr});
}

void TCXRegion::Combine(const TCXGraphicsPath& APath, TCXCombineMode AMode) { Append({AMode, APath.Clone(), nullptr}); }

void TCXRegion::Combine(const TCXRegion& ARegion, TCXCombineMode AMode) {
  // A lone operand is shared rather than nested. Either way the step is built before Append can
  // clear the list, so a region can be combined with itself.
  if (ARegion.FSteps.size() == 1) Append({AMode, ARegion.FSteps[0].Path, ARegion.FSteps[0].Region});
  else
    Append({AMode, nullptr, ARegion.Clone()});
}

void TCXRegion::Transform(const TCXMatrix& M) {
  for (TStep& s : FSteps) {
    if (s.Region) {
      // Clone copies only the step list; the recursive call then replaces the operands in that
      // copy.
      s.Region = s.Region->Clone();
      s.Region->Transform(M);
    } else if (s.Path) {
      s.Path = s.Path->Clone();
      s.Path->Transform(M);
    }
  }
}

// Tests the form, not the area: an infinite region united with a rectangle has two steps and
// answers false.
bool TCXRegion::IsInfinite() const { return FSteps.size() == 1 && !FSteps[0].Path && !FSteps[0].Region; }

const TCXGraphicsPath* TCXRegion::SinglePath() const {
  // Null also comes back for an infinite region, so IsInfinite is needed to tell the cases apart.
  if (FSteps.size() == 1 && !FSteps[0].Region) return FSteps[0].Path.Get();
  return nullptr;
}

bool TCXRegion::IsVisible(float X, float Y) const {
  // For 0..10 with 5..10 excluded, a point at 7 goes true, then false.
  bool in = false;
  for (const TStep& s : FSteps) {
    const bool b = s.Region ? s.Region->IsVisible(X, Y) : s.Path ? s.Path->IsVisible(X, Y) : true;
    in = CombinedInside(s.Mode, in, b);
  }
  return in;
}

} // namespace Korvane
