#include "WYFir.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "WYBasicDispatcher.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYFir)

KV_PUBLISHED(TWYFir) {
  Published.Unit("WYFir")
      .Attr<ComponentEditorEntriesDesignAttribute>()
      .Attr<CategoryAttribute>(TWavoryFiltersToolbarCategory::ClassInfo())
      .Property("Taps", &TWYFir::Taps, &TWYFir::SetTaps)
      .Attr<ComponentEditorEntryDesignAttribute>("Design &Filter ...");
}

void WYDefineDesignInfo(TFiler* Filer, TComponent* AComponent, const Ref<IChangeNotifyLock>& ALock,
                        std::vector<String>& AList) {
  bool has = false;
  ALock->ExecuteRead([&] { has = !AList.empty(); });
  Filer->DefineProperty(
      "FilterDesignInfo",
      [&AList, AComponent, ALock](TReader* R) {
        std::vector<String> read;
        R->ReadListBegin();
        while (!R->EndOfList()) {
          const TValueType kind = R->NextValue();
          if (kind == vaString || kind == vaLString || kind == vaUTF8String) read.push_back(R->ReadString());
          else R->SkipValue();
        }
        R->ReadListEnd();
        if (AComponent->ComponentState().Contains(csDesigning))
          ALock->ExecuteWrite([&] { AList.insert(AList.end(), read.begin(), read.end()); });
      },
      [&AList, ALock](TWriter* W) {
        std::vector<String> list;
        ALock->ExecuteRead([&] { list = AList; });
        W->WriteListBegin();
        for (const String& s : list) W->WriteString(s);
        W->WriteListEnd();
      },
      has);
}

TWYFir::TWYFir(TComponent* AOwner) : TWYCommonTapsFilter(AOwner) {}

TWYFir::~TWYFir() {
  if (FState) ippsFIRFree_64f(FState);
}

void TWYFir::AfterConstruction() {
  inherited::AfterConstruction();
  Init();
}

bool TWYFir::HasState() const {
  bool has = false;
  FLock->ExecuteRead([&] { has = FState != nullptr; });
  return has;
}

void TWYFir::Init() {
  FLock->ExecuteWrite([this] {
    ++FRebuilds;
    if (FState) ippsFIRFree_64f(FState);
    FState = nullptr;
    std::vector<double> taps = FTaps->Values();
    IntInit(taps);
    const int n = static_cast<int>(taps.size());
    if (n > 0) {
      IppStatus st = ippStsSizeErr;
      try {
        st = ippsFIRInitAlloc_64f(&FState, taps.data(), n, nullptr);
      } catch (...) {
        st = ippStsBadArgErr;
      }
      if (st != ippStsNoErr) {
        if (FState) ippsFIRFree_64f(FState);
        FState = nullptr;
      }
    }
    if (!FState) return;
    FHistory.Prime([&](const double* s, double* d, int n) { return ippsFIR_64f(s, d, n, FState); });
    FHistory.Ensure(static_cast<size_t>(n / 2));
  });
}

void TWYFir::FilterInternalOperation(const Ref<IWYRealBuffer>& AInBuffer, Ref<IWYRealBuffer>& AOutBuffer, bool&) {
  FHistory.Filter(AInBuffer, AOutBuffer, FState != nullptr,
                  [this](const double* s, double* d, int n) { return ippsFIR_64f(s, d, n, FState); });
}

void TWYFir::DefineProperties(TFiler* Filer) {
  inherited::DefineProperties(Filer);
  WYDefineDesignInfo(Filer, this, FLock, FDesignInfo);
}

KV_REGISTER_PKG(WYFir::RegisterPkg)
void WYFir::RegisterPkg() { RegisterComponents({TWYFir::ClassInfo()}); }

} // namespace Korvane
