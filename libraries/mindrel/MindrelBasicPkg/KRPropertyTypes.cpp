/*
 * Registers the names of the enumeration and the three criteria properties with their accessors
 * and defaults. The defaults must equal the header's field initialisers, because a property at its
 * default is not written and reads back as the initialiser.
 */
#include "KRPropertyTypes.h"

namespace Korvane {

KV_PUBLISHED_TYPE(TKRTerminationType) { Published.Names({"ttIteration", "ttEpsilon"}); }

KV_CLASS_IMPL(TKRTerminationCriteria)
KV_PUBLISHED(TKRTerminationCriteria) {
  Published.Unit("KRPropertyTypes")
      .Property("TerminationTypes", &TKRTerminationCriteria::TerminationTypes,
                &TKRTerminationCriteria::SetTerminationTypes)
      .Default(TKRTerminationTypes{ttIteration, ttEpsilon})
      .Property("MaxIteration", &TKRTerminationCriteria::MaxIteration, &TKRTerminationCriteria::SetMaxIteration)
      .Default(20)
      .Property("Epsilon", &TKRTerminationCriteria::Epsilon, &TKRTerminationCriteria::SetEpsilon)
      .Default(0.03);
}

} // namespace Korvane
