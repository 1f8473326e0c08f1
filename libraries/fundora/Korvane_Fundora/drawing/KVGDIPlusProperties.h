// The persistent GDI+ property objects that visual components publish
// (brushes, pens, fonts, gradients, images, point, colour and value lists,
// colour lists with automatic colour choice), and the 3D drawing and diamond
// shape functions displays draw raised frames, arcs and glosses with.
//
// Rules kept by every property object here:
// - Every object shares its owner's lock; setters store through the lock's
//   setter and, on a change, run NotifyProp, which ends in the owner's change
//   closure. Object-valued properties are never replaced: setting one assigns
//   into the existing object.
// Each part header states its own further rules:
//   KVGDIPlusValues.h    points, sizes, value lists, colour item collections
//   KVGDIPlusBrushes.h   brush parts, image, brush
//   KVGDIPlusPens.h      dash style, pens, pen collections
//   KVGDIPlusFonts.h     fonts, optional text
//   KVGDIPlus3D.h        3D drawing and diamond shapes
#pragma once

#include "KVGDIPlusFonts.h"
#include "KVGDIPlus3D.h"
