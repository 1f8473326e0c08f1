// A package for the element registries' unload test: registers an element
// class of its own as a gauge element and as a matrix element.
#include "KVComponentElements.h"

using namespace Korvane;

namespace {
class TModuleGaugeElement : public TKVDrawComponentElement {
  KV_CLASS(TModuleGaugeElement, TKVDrawComponentElement)
public:
  using TKVDrawComponentElement::TKVDrawComponentElement;
};
KV_CLASS_IMPL(TModuleGaugeElement)

class TModuleMatrixElement : public TKVBasicMatrixElement {
  KV_CLASS(TModuleMatrixElement, TKVBasicMatrixElement)
public:
  using TKVBasicMatrixElement::TKVBasicMatrixElement;
};
KV_CLASS_IMPL(TModuleMatrixElement)
} // namespace

extern "C" void ElementTestModule_Register() {
  KVRegisterGaugeComponentElement(TModuleGaugeElement::ClassInfo(), "Module");
  KVRegisterMatrixComponentElement(TModuleMatrixElement::ClassInfo(), "Module");
}
