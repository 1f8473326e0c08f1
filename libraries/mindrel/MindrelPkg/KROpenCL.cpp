/*
 * Writes the OpenCL source from placeholder templates, then builds it and serves its kernels.
 * KRDistanceText leaves placeholders in a kernel's loops, and KRAssembleProgram fills them once
 * for each norm and data kind. The TKROpenCLProgram constructor then fetches the kernels by name,
 * so it must be given the same naming callback that assembled the text. The fetched kernels lie in
 * one flat list whose order Kernel relies on. Argument values and arrays of reals are converted to
 * the width the source was assembled for.
 */
#include "KROpenCL.h"

#include <algorithm>

#include "WYBasicDispatcher.h"

namespace Korvane {

bool KRDoublePresission(const Ref<IOCLPlatform>& APlatform) {
  // No platform means no double precision, so a caller falls back to float kernels.
  if (!APlatform) return false;
  const std::vector<String> extensions = APlatform->GetExtensions();
  return std::find(extensions.begin(), extensions.end(), String("cl_khr_fp64")) != extensions.end();
}

String KRReplace(String AText, const String& AFrom, const String& ATo) {
  // The search resumes behind the inserted text, so a replacement that contains AFrom is not
  // replaced again: "a" by "aa" turns "aba" into "aabaa" and ends. AFrom must not be empty, as an
  // empty pattern matches at every position.
  for (size_t at = AText.find(AFrom); at != String::npos; at = AText.find(AFrom, at + ATo.size()))
    AText.replace(at, AFrom.size(), ATo);
  return AText;
}

const char* KRDataWord(TKernelsDataEnum AData) { return AData == kdeDouble ? "double" : "byte"; }

const char* KRNormWord(TWYNormType ANorm) {
  switch (ANorm) {
  case ntL1Norm: return "L1";
  case ntL2Norm: return "L2";
  // Whatever is neither L1 nor L2 counts as Infinity, as in KRAssembleProgram's switch and
  // Kernel's clamp; name, text and index must agree on this.
  default: return "Infinity";
  }
}

String KRDistanceText(const TKRDistanceArgNames& ANames, bool AWeightedFeatures, bool AWeightedTraining) {
  const String knowledge = ANames.Knowledge, weights = ANames.KnowledgeWeights;
  // The length comes from the next offset, so the offsets need one entry more than there are
  // samples. With offsets 0, 3, 5, item 1 starts at 3 and has 2 values; a request of 4 features
  // then compares only 2.
  String text = "  uint g = get_global_id( 0 );\n"
                "  uint off = " + String(ANames.Offsets) + "[g];\n"
                "  uint n = " + ANames.Offsets + "[g + 1] - off;\n"
                "  __global <[double]>* k = " + knowledge + " + off;\n"
                "  __global <[double]>* f = " + ANames.Features + ";\n"
                "  uint count = min( " + ANames.FeatureCount + ", n );\n"
                "  <[doublefix]> aDistance = 0;\n"
                "  <[doublefix]> aWeight;\n";
  // A local is declared only in the variants whose parameter list has the argument behind it.
  if (AWeightedTraining) text += "  __global <[double]>* kw = " + weights + " + off;\n";
  if (AWeightedFeatures)
    text += "  __global <[double]>* fw = " + String(ANames.Weights) + ";\n"
            "  uint wcount = min( " + ANames.WeightCount + ", count );\n";
  // "<[abs]>" leaves one parenthesis open and this text closes it: L1 gives "aDistance += ( fabs(
  // k[i] - f[i] ) );".
  const String step = "<[abs]>( k[i] - f[i] ) );\n";
  // Here the open parenthesis closes after the multiplication, and the brace closes the "if(
  // aWeight != 0 ) {" put in front. Without that test an infinite difference times a zero weight
  // would make the distance not a number.
  const String weighted = "<[squareweight]> <[abs]>( k[i] - f[i] ) * aWeight ); }\n";
  if (AWeightedFeatures) {
    text += "  for( uint i = 0; i < wcount; ++i ) {\n";
    if (AWeightedTraining)
      text += "    aWeight = ( <[doublefix]> )kw[i] * ( <[doublefix]> )fw[i];\n"
              "    if( aWeight != 0 ) { <[doublecorrectweight]> " + weighted;
    else text += "    aWeight = fw[i];\n    if( aWeight != 0 ) { <[correctweight]> " + weighted;
    // The second loop goes on where the feature weights end: with 5 positions and 3 weights,
    // positions 3 and 4 run here, through the same body that serves kernels without feature
    // weights.
    text += "  }\n  for( uint i = wcount; i < count; ++i ) {\n";
  } else {
    text += "  for( uint i = 0; i < count; ++i ) {\n";
  }
  if (AWeightedTraining) text += "    aWeight = kw[i];\n    if( aWeight != 0 ) { <[correctweight]> " + weighted;
  else text += "    " + step;
  text += "  }\n  <[sqrt]>\n";
  return text;
}

String KRAssembleProgram(const TKRProgramTexts& ATexts, bool ADouble, const TKRKernelNameFunc& AName) {
  const String real = ADouble ? "double" : "float";
  const String pragma = ADouble ? "#pragma OPENCL EXTENSION cl_khr_fp64 : enable" + ATexts.PragmaEnd : "";
  String common = KRReplace(ATexts.Common, "<[double]>", real);
  for (const auto& [from, to] : ATexts.CommonNames) common = KRReplace(common, from, to);
  // R is the same in all variants, so it is filled in once before the loop. The brackets belong to
  // each placeholder, so "<[double]>" does not match inside "<[doublefix]>".
  String base = KRReplace(ATexts.Kernels, "<[doublefix]>", real);
  if (ATexts.PragmaOnKernels) base = pragma + base;
  // The C norm's maximum keeps a difference that is not a number (fmax would
  // drop it), as the processor's does.
  String program = pragma + "#define _cmax( a, b ) ( isnan( a ) || ( a ) >= ( b ) ? ( a ) : ( b ) )\n" + common;
  for (TWYNormType norm : {ntL1Norm, ntL2Norm, ntCNorm})
    for (TKernelsDataEnum data : {kdeDouble, kdeByte}) {
      const bool bytes = data == kdeByte;
      String abs;
      switch (norm) {
      case ntL1Norm: abs = bytes ? "aDistance += ( abs" : "aDistance += ( fabs"; break;
      // "_sqr" has to come from the common template; only "_cmax" is defined here.
      case ntL2Norm: abs = "aDistance += ( _sqr"; break;
      // With a = 2 and b not a number, "a >= b" is false and b is taken; from then on isnan( a )
      // holds it. Byte differences are integers and need no such care.
      default: abs = bytes ? "aDistance = fmax( aDistance, abs" : "aDistance = _cmax( aDistance, fabs"; break;
      }
      String variant = KRReplace(base, "<[double]>", bytes ? "uchar" : real);
      variant = KRReplace(variant, "<[abs]>", abs);
      variant = KRReplace(variant, "<[sqrt]>", norm == ntL2Norm ? "aDistance = sqrt( aDistance );" : "");
      variant = KRReplace(variant, "<[squareweight]>", norm == ntL2Norm ? "aWeight *= aWeight;" : "");
      variant = KRReplace(variant, "<[correctweight]>", bytes ? ATexts.CorrectWeight : "");
      variant = KRReplace(variant, "<[doublecorrectweight]>", bytes ? ATexts.DoubleCorrectWeight : "");
      for (const auto& [placeholder, kind] : ATexts.KernelNames)
        variant = KRReplace(variant, placeholder, AName(data, kind, norm));
      program += variant;
    }
  return program;
}

// ---------------------------------------------------------------------------

TKROpenCLProgram::TKROpenCLProgram(const Ref<IOCLContext>& AContext, bool ADouble, const String& ASource,
                                   int32_t AKinds, const TKRKernelNameFunc& AName)
    : FContext(AContext), FDouble(ADouble), FKinds(AKinds) {
  FProgram = FContext->CreateProgram(ASource);
  // Data kind, kind, norm is the nesting that Kernel's index formula assumes; change both
  // together. The order of the kernels in the source does not matter, since they are fetched by
  // name.
  for (TKernelsDataEnum data : {kdeDouble, kdeByte})
    for (int32_t kind = 0; kind < AKinds; ++kind)
      for (TWYNormType norm : {ntL1Norm, ntL2Norm, ntCNorm}) FKernels.push_back(FProgram->CreateKernel(AName(data, kind, norm)));
  FQueue = FContext->CreateCommandQueue();
}

const Ref<IOCLKernel>& TKROpenCLProgram::Kernel(TKernelsDataEnum AData, int32_t AKind, TWYNormType ANorm) const {
  // With 8 kinds, byte data, kind 5 and L2 the index is (1 * 8 + 5) * 3 + 1 = 40 of 48. AKind is
  // not checked and must lie below FKinds.
  return FKernels[(size_t(AData) * size_t(FKinds) + size_t(AKind)) * 3 + size_t(std::min<uint8_t>(ANorm, ntCNorm))];
}

template <class F>
void TKROpenCLProgram::ForKernels(std::initializer_list<TKernelsDataEnum> ATypes, const String& AName, F&& AStep) {
  for (TKernelsDataEnum data : ATypes)
    for (int32_t kind = 0; kind < FKinds; ++kind)
      for (TWYNormType norm : {ntL1Norm, ntL2Norm, ntCNorm}) {
        const Ref<IOCLKernel>& kernel = Kernel(data, kind, norm);
        // Skipping kernels without the argument lets a caller bind a training-only argument across
        // the whole table. A misspelt name is therefore skipped silently too.
        if (kernel->HasArg(AName)) AStep(kernel);
      }
}

void TKROpenCLProgram::SetKernelBuffer(std::initializer_list<TKernelsDataEnum> ATypes, const String& AName,
                                       const Ref<IOCLBuffer>& ABuffer) {
  ForKernels(ATypes, AName, [&](const Ref<IOCLKernel>& AKernel) { AKernel->SetArg(AName, ABuffer); });
}

void TKROpenCLProgram::SetKernelValue(std::initializer_list<TKernelsDataEnum> ATypes, const String& AName,
                                      double AValue) {
  ForKernels(ATypes, AName, [&](const Ref<IOCLKernel>& AKernel) { AKernel->SetValue(AName, AValue); });
}

void TKROpenCLProgram::SetKernelValue(std::initializer_list<TKernelsDataEnum> ATypes, const String& AName,
                                      float AValue) {
  ForKernels(ATypes, AName, [&](const Ref<IOCLKernel>& AKernel) { AKernel->SetValue(AName, AValue); });
}

void TKROpenCLProgram::SetKernelReal(std::initializer_list<TKernelsDataEnum> ATypes, const String& AName,
                                     double AValue) {
  // OpenCL rejects an argument whose size differs from the declared parameter, so the value must
  // be passed in the width of R.
  if (FDouble) SetKernelValue(ATypes, AName, AValue);
  else SetKernelValue(ATypes, AName, float(AValue));
}

void TKROpenCLProgram::SetReal(const Ref<IOCLKernel>& AKernel, const String& AName, double AValue) {
  if (FDouble) AKernel->SetValue(AName, AValue);
  else AKernel->SetValue(AName, float(AValue));
}

Ref<IOCLBuffer> TKROpenCLProgram::ReadOnly(const void* AData, size_t ABytes) {
  static const uint8_t none = 0;
  // The host pointer must be valid even for an empty array, hence the static byte. The contents
  // are copied while the buffer is created, so callers may pass temporaries.
  if (ABytes == 0) return FContext->CreateBuffer({omfReadOnly, omfCopyHostPtr}, 1, const_cast<uint8_t*>(&none));
  return FContext->CreateBuffer({omfReadOnly, omfCopyHostPtr}, ABytes, const_cast<void*>(AData));
}

std::vector<uint8_t> TKROpenCLProgram::RealBlock(const double* AValues, size_t ACount) const {
  std::vector<uint8_t> block(ACount * RealSize());
  // Leaves before AValues is touched, so it may be null when the count is 0.
  if (ACount == 0) return block;
  if (FDouble) std::copy_n(reinterpret_cast<const uint8_t*>(AValues), block.size(), block.data());
  else ippsConvert_64f32f(AValues, reinterpret_cast<float*>(block.data()), int(ACount));
  return block;
}

void TKROpenCLProgram::ReadReals(const Ref<IOCLBuffer>& ABuffer, size_t ACount, double* ADest) {
  if (ACount == 0) return;
  if (FDouble) {
    // The read blocks and the queue runs in order, so it also waits for the kernel enqueued before
    // it; no separate finish is needed.
    FQueue->ReadBuffer(ABuffer, true, 0, ACount * 8, ADest);
    return;
  }
  std::vector<float> singles(ACount);
  FQueue->ReadBuffer(ABuffer, true, 0, ACount * 4, singles.data());
  std::copy(singles.begin(), singles.end(), ADest);
}

} // namespace Korvane
