// Free routines the graph, the boxes, the links and the designer share: the
// curve of a wire being drawn, rounded rectangles with one straight side, the
// path name of a property object inside its component and the reverse lookup,
// and the placement elements the box arrangement works with.
//
// Rules kept here:
// - RZEGetPropertyName searches each object once (the first path in property
//   order wins); failures while walking one object end that object's search.
// - RZEGetObjectProp resolves a path written by the serialiser or by
//   RZEGetPropertyName. A dotted path whose head names no published property
//   raises EPropertyError; an index outside a collection answers nil (paths
//   come from files). A path without "." answers the instance itself when
//   anything in it fails.
#pragma once

#include "RZEditorGraph.h"

namespace Korvane {

// A straight line below 5 units of Manhattan distance, else one cubic Bezier
// whose control points reach out by |X1 - X2| div 16 + 120 and 20 up.
CXGraphicsPath GetBezierPath(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, bool AIsLeftSide);
CXGraphicsPath GetBottomClippedRoundedRect(const TCXRectF& ABaseRect, float ARadius, float AHeight);
CXGraphicsPath GetLeftClippedRoundedRect(const TCXRectF& ABaseRect, float ARadius, float AHeight);
CXGraphicsPath GetRightClippedRoundedRect(const TCXRectF& ABaseRect, float ARadius, float AHeight);

bool RZEGetPropertyName(TPersistent* AOwner, TPersistent* AProperty, bool ADisplayName,
                        const TProc<TObject*>& AOnChangeNotify, String& AName);
TObject* RZEGetObjectProp(TObject* AInstance, const String& APropName);

struct IRZEPlacementElement : IInterface {
  KV_GUID(IRZEPlacementElement, "{445EF650-DC11-4937-86B5-8C4853AC7501}")
  virtual TObject* GetInstance() = 0;
  virtual TRZEBasicProxi* GetElement() = 0;
  // Some output point of this element (source or dispatcher) is joined,
  // directly or through a converter, to a non-source point of AOther.
  virtual bool IsOutputConnectedTo(const Ref<IRZEPlacementElement>& AOther) = 0;
};

class TRZEPlacementElement : public TInterfacedObject, public IRZEPlacementElement {
  KV_CLASS(TRZEPlacementElement, TInterfacedObject, IRZEPlacementElement)
public:
  explicit TRZEPlacementElement(TRZEBasicProxi* AElement) : FElement(AElement) {}
  TObject* GetInstance() override { return this; }
  TRZEBasicProxi* GetElement() override { return FElement; }
  bool IsOutputConnectedTo(const Ref<IRZEPlacementElement>& AOther) override;
  int32_t FOrdinal = -1;
  int32_t FSubgraphAffiliation = -1;

private:
  TRZEBasicProxi* FElement;
};

struct IRZEPlacementElements : IInterface {
  KV_GUID(IRZEPlacementElements, "{D271888E-DFE4-4C39-8D72-C427FBFB347C}")
  virtual Ref<IRZEPlacementElement> GetElement(TRZEBasicProxi* AComponent) = 0;
};

class TRZEPlacementElements : public TInterfacedObject, public IRZEPlacementElements {
  KV_CLASS(TRZEPlacementElements, TInterfacedObject, IRZEPlacementElements)
public:
  void Add(const Ref<IRZEPlacementElement>& AElement) { FItems.push_back(AElement); }
  Ref<IRZEPlacementElement> GetElement(TRZEBasicProxi* AComponent) override;
  int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }

private:
  std::vector<Ref<IRZEPlacementElement>> FItems;
};

} // namespace Korvane
