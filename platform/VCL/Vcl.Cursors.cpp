// Vcl.Forms: the screen's cursors as images the program can draw (the
// cursor editor's samples, recorded screens). The window system shows its
// own cursors; Qt gives no pixels of them, so the layer draws each standard
// cursor itself: black shapes with a white rim on a transparent 32 x 32
// image, the hot spot where the window system's cursor has it.
#include <cmath>
#include <map>
#include <mutex>

#include "Vcl.Forms.h"
#include "Vcl.Widget.h"

namespace Korvane {

namespace {

constexpr int32_t CursorSize = 32;
// Handles of the built-in cursors: this base plus the identifier's distance from crSizeAll.
constexpr HCURSOR BuiltInBase = 0x7F000;

struct TCursorImage {
  TBitmap* Image = nullptr;
  TPoint HotSpot;
};

struct TCursorTable {
  std::mutex Lock;
  std::map<HCURSOR, TCursorImage> Images; // made when first drawn
  std::map<TCursor, HCURSOR> Custom;      // set through Screen->SetCursors
};

TCursorTable& Table() {
  static TCursorTable* table = new TCursorTable; // lives as long as the program
  return *table;
}

bool IsBuiltIn(TCursor ACursor) { return ACursor <= crDefault && ACursor >= crSizeAll; }

HCURSOR BuiltInHandle(TCursor ACursor) { return BuiltInBase + HCURSOR(ACursor - crSizeAll); }

// One figure: filled black, rimmed white.
void Figure(TCXGraphics* G, std::initializer_list<TPointF> APoints) {
  TCXGraphicsPath path;
  path.AddPolygon(std::span<const TPointF>(APoints.begin(), APoints.size()));
  G->FillPath(TCXSolidBrush(0xFF000000), path);
  G->DrawPath(TCXPen(0xFFFFFFFF, 1.0f), path);
}

void Box(TCXGraphics* G, float X, float Y, float W, float H) {
  Figure(G, {{X, Y}, {X + W, Y}, {X + W, Y + H}, {X, Y + H}});
}

// A two-headed arrow through the centre (ACx, ACy), along the angle.
void DoubleArrow(TCXGraphics* G, float ACx, float ACy, float AAngle, float AHalf) {
  const TCXGraphicsState state = G->Save();
  G->TranslateTransform(ACx, ACy);
  G->RotateTransform(AAngle);
  const float h = AHalf, s = 1.5f, head = 4.5f;
  Figure(G, {{-h, 0}, {-h + head, -head}, {-h + head, -s}, {h - head, -s}, {h - head, -head}, {h, 0},
             {h - head, head}, {h - head, s}, {-h + head, s}, {-h + head, head}});
  G->Restore(state);
}

void Arrow(TCXGraphics* G) {
  Figure(G, {{0.5f, 0.5f}, {0.5f, 17}, {4.5f, 13}, {7.5f, 19.5f}, {10, 18.5f}, {7, 12}, {12.5f, 12}});
}

// Draws ACursor's picture; answers its hot spot.
TPoint DrawBuiltIn(TCXGraphics* G, TCursor ACursor) {
  switch (ACursor) {
  case crNone: return {0, 0};
  case crCross:
    Figure(G, {{8.5f, 1.5f}, {12.5f, 1.5f}, {12.5f, 8.5f}, {19.5f, 8.5f}, {19.5f, 12.5f}, {12.5f, 12.5f},
               {12.5f, 19.5f}, {8.5f, 19.5f}, {8.5f, 12.5f}, {1.5f, 12.5f}, {1.5f, 8.5f}, {8.5f, 8.5f}});
    return {10, 10};
  case crIBeam:
    Figure(G, {{5.5f, 1.5f}, {12.5f, 1.5f}, {12.5f, 3.5f}, {10, 3.5f}, {10, 16.5f}, {12.5f, 16.5f}, {12.5f, 18.5f},
               {5.5f, 18.5f}, {5.5f, 16.5f}, {8, 16.5f}, {8, 3.5f}, {5.5f, 3.5f}});
    return {9, 10};
  case crSizeNS: DoubleArrow(G, 10, 10, 90, 9); return {10, 10};
  case crSizeWE: DoubleArrow(G, 10, 10, 0, 9); return {10, 10};
  case crSizeNWSE: DoubleArrow(G, 10, 10, 45, 10); return {10, 10};
  case crSizeNESW: DoubleArrow(G, 10, 10, -45, 10); return {10, 10};
  case crSizeAll:
    DoubleArrow(G, 11, 11, 0, 10);
    DoubleArrow(G, 11, 11, 90, 10);
    return {11, 11};
  case crUpArrow:
    Figure(G, {{8, 0.5f}, {15.5f, 8}, {10, 8}, {10, 20.5f}, {6, 20.5f}, {6, 8}, {0.5f, 8}});
    return {8, 0};
  case crHourGlass:
  case crSQLWait:
    Figure(G, {{3.5f, 1.5f}, {16.5f, 1.5f}, {11, 10}, {16.5f, 19.5f}, {3.5f, 19.5f}, {9, 10}});
    return {10, 10};
  case crAppStart:
    Arrow(G);
    Figure(G, {{13.5f, 11.5f}, {22.5f, 11.5f}, {19, 16.5f}, {22.5f, 21.5f}, {13.5f, 21.5f}, {17, 16.5f}});
    return {0, 0};
  case crNo:
  case crNoDrop: {
    TCXGraphicsPath ring;
    ring.AddEllipse(1.5f, 1.5f, 17, 17);
    ring.AddEllipse(4.5f, 4.5f, 11, 11);
    G->FillPath(TCXSolidBrush(0xFF000000), ring);
    G->DrawPath(TCXPen(0xFFFFFFFF, 1.0f), ring);
    DoubleArrow(G, 10, 10, 45, 8);
    return {10, 10};
  }
  case crHSplit:
    Box(G, 7.5f, 1.5f, 3, 18);
    Box(G, 11.5f, 1.5f, 3, 18);
    DoubleArrow(G, 11, 10.5f, 0, 10);
    return {11, 10};
  case crVSplit:
    Box(G, 1.5f, 7.5f, 18, 3);
    Box(G, 1.5f, 11.5f, 18, 3);
    DoubleArrow(G, 10.5f, 11, 90, 10);
    return {10, 11};
  case crHandPoint:
    // The pointing finger, then the fist.
    Figure(G, {{5.5f, 1.5f}, {8.5f, 1.5f}, {8.5f, 9}, {17.5f, 10.5f}, {17.5f, 17}, {14.5f, 21.5f}, {6.5f, 21.5f},
               {1.5f, 14}, {3, 12}, {5.5f, 14}});
    return {7, 1};
  case crDrag:
  case crMultiDrag:
    Arrow(G);
    Box(G, 10.5f, 17.5f, 9, 6);
    if (ACursor == crMultiDrag) Box(G, 13.5f, 20.5f, 9, 6);
    return {0, 0};
  case crHelp: {
    Arrow(G);
    TCXGraphicsPath dot;
    dot.AddEllipse(13.5f, 4.5f, 8, 8);
    G->FillPath(TCXSolidBrush(0xFF000000), dot);
    G->DrawPath(TCXPen(0xFFFFFFFF, 1.0f), dot);
    return {0, 0};
  }
  default: // crDefault, crArrow
    Arrow(G);
    return {0, 0};
  }
}

// The image of a built-in handle, drawn at the first request (GUI thread or not).
const TCursorImage* ImageOf(HCURSOR AHandle) {
  if (AHandle < BuiltInHandle(crSizeAll) || AHandle > BuiltInHandle(crDefault)) return nullptr;
  TCursorTable& t = Table();
  std::lock_guard lock(t.Lock);
  TCursorImage& image = t.Images[AHandle];
  if (!image.Image) {
    image.Image = TBitmap::Create();
    image.Image->SetPixelFormat(pf32bit);
    image.Image->SetSize(CursorSize, CursorSize);
    TCXGraphics* g = image.Image->Canvas()->Graphics();
    g->Clear(0x00000000);
    g->SetSmoothingMode(SmoothingModeAntiAlias);
    image.HotSpot = DrawBuiltIn(g, TCursor(crSizeAll + TCursor(AHandle - BuiltInBase)));
    image.Image->SetTransparent(true);
  }
  return &image;
}

} // namespace

HCURSOR TScreen::Cursors(TCursor AIndex) const {
  TCursorTable& t = Table();
  {
    std::lock_guard lock(t.Lock);
    if (auto it = t.Custom.find(AIndex); it != t.Custom.end()) return it->second;
  }
  return IsBuiltIn(AIndex) ? BuiltInHandle(AIndex) : 0;
}

void TScreen::SetCursors(TCursor AIndex, HCURSOR AHandle) {
  TCursorTable& t = Table();
  std::lock_guard lock(t.Lock);
  if (AHandle == 0) t.Custom.erase(AIndex);
  else t.Custom[AIndex] = AHandle;
}

int32_t GetSystemMetrics(int32_t AIndex) {
  switch (AIndex) {
  case SM_CXCURSOR:
  case SM_CYCURSOR:
  case SM_CXICON:
  case SM_CYICON: return CursorSize;
  default: return 0;
  }
}

bool GetCursorHotSpot(HCURSOR ACursor, TPoint& AHotSpot) {
  const TCursorImage* image = ImageOf(ACursor);
  if (!image) return false;
  AHotSpot = image->HotSpot;
  return true;
}

bool DrawIconEx(HDC ADC, int32_t X, int32_t Y, HICON AIcon, int32_t AWidth, int32_t AHeight, uint32_t,
                uintptr_t, uint32_t AFlags) {
  TCanvas* canvas = VCLDetail::CanvasOfDC(ADC);
  const TCursorImage* image = ImageOf(AIcon);
  if (!canvas || !image || (AFlags & DI_NORMAL) == 0) return false;
  if (AWidth <= 0 || (AFlags & DI_DEFAULTSIZE)) AWidth = CursorSize;
  if (AHeight <= 0 || (AFlags & DI_DEFAULTSIZE)) AHeight = CursorSize;
  if (AWidth == CursorSize && AHeight == CursorSize) canvas->Draw(X, Y, image->Image);
  else canvas->StretchDraw({X, Y, X + AWidth, Y + AHeight}, image->Image);
  return true;
}

bool DrawIcon(HDC ADC, int32_t X, int32_t Y, HICON AIcon) {
  return DrawIconEx(ADC, X, Y, AIcon, 0, 0, 0, 0, DI_NORMAL | DI_DEFAULTSIZE);
}

} // namespace Korvane
