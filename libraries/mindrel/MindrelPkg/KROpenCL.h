// The OpenCL side shared by the two distance classifiers (the k-nearest
// neighbours and the radial-basis-function network).
//
// Program text: a common template and a kernel template, both written with
// placeholders. The common text takes the real type R ("double" when the
// platform names "cl_khr_fp64", else "float") for "<[double]>", behind the
// pragma enabling cl_khr_fp64 in double precision. The kernel template is
// made into six variants, real and byte for each norm, in the order real L1,
// byte L1, real L2, byte L2, real Infinity, byte Infinity: "<[doublefix]>"
// (distances, sums, weights) is R, "<[double]>" (the arrays) R or "uchar",
// "<[abs]>" opens the norm's step, "<[sqrt]>" closes L2, the weight-scaling
// placeholders divide byte weights by 255 (and a product of two by 255 x
// 255), and each kernel-name placeholder becomes its kernel's name.
// "<[squareweight]>" squares the weight in L2 variants, so a weighted L2
// sums (d x w)^2 as the processor path does. The real Infinity step takes
// the maximum with "_cmax" (defined before the common text), which, unlike
// fmax, keeps a term that is not a number, as the processor path does.
//
// The distance of work item g (one per stored sample) pairs position i of
// the stored values k (from the offsets) with position i of the request f
// for i below min(feature count, stored count); feature weights cover the
// first min(weight count, that) positions, the rest count unweighted (or by
// the stored weight alone); a zero weight contributes nothing. Byte
// differences are the signed difference of the two unsigned values.
//
// TKROpenCLProgram is one built program on one context: its command queue
// (in order, no properties) and every kernel of the table by (data kind,
// kind, norm), with the binders that set one argument on every kernel of a
// data kind that has it. Every OpenCL failure raises the wrapper's
// EOCLException naming the OpenCL function (a build failure names
// "clBuildProgram" and carries the build log).
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "KRBasicDistanceNeuronClassifier.h"
#include "Korvane.OpenCL.h"

namespace Korvane {

enum TKernelsDataEnum : uint8_t { kdeDouble, kdeByte };

// Whether the kernels' 32-bit offsets reach every one of ATotal stored
// values laid end to end; a store beyond them is searched on the processor
// (an offset past 2^32 - 1 would wrap onto the first samples' values).
inline bool KRFitsDeviceOffsets(uint64_t ATotal) { return ATotal <= UINT32_MAX; }
// The stored values of a neuron list laid end to end.
template <class TNeurons> uint64_t KRStoredValueCount(const TNeurons& ANeurons) {
  uint64_t total = 0;
  for (int32_t i = 0; i < ANeurons.Count(); ++i)
    total += uint64_t(std::max(0, ANeurons.Items(i)->StoredVector().Size));
  return total;
}

// Whether the platform's extension list holds exactly "cl_khr_fp64".
bool KRDoublePresission(const Ref<IOCLPlatform>& APlatform);

// All occurrences of AFrom in AText replaced by ATo.
String KRReplace(String AText, const String& AFrom, const String& ATo);

// "double" or "byte"; "L1", "L2" or "Infinity".
const char* KRDataWord(TKernelsDataEnum AData);
const char* KRNormWord(TWYNormType ANorm);

// The distance text of one kernel: the locals from the named arguments, the
// loops of the kind, the closing "<[sqrt]>"; aDistance holds the distance
// and g the work item. Names: offsets, knowledge, knowledge weights,
// features, feature count, feature weights, weight count.
struct TKRDistanceArgNames {
  const char *Offsets, *Knowledge, *KnowledgeWeights, *Features, *FeatureCount, *Weights, *WeightCount;
};
String KRDistanceText(const TKRDistanceArgNames& ANames, bool AWeightedFeatures, bool AWeightedTraining);

struct TKRProgramTexts {
  String Common;      // the common template
  String Kernels;     // the kernel template
  String PragmaEnd;   // what ends the fp64 pragma line
  bool PragmaOnKernels; // the pragma also before the kernel base
  String CorrectWeight, DoubleCorrectWeight; // the byte variants' scalings
  // Replacements of the common text besides "<[double]>".
  std::vector<std::pair<String, String>> CommonNames;
  // Kernel-name placeholders and their kinds.
  std::vector<std::pair<String, int32_t>> KernelNames;
};
using TKRKernelNameFunc = std::function<String(TKernelsDataEnum, int32_t, TWYNormType)>;
String KRAssembleProgram(const TKRProgramTexts& ATexts, bool ADouble, const TKRKernelNameFunc& AName);

class TKROpenCLProgram {
public:
  // Builds ASource on AContext with "-cl-kernel-arg-info", fetches the
  // AKinds kernels of each data kind and norm by name, creates the queue.
  TKROpenCLProgram(const Ref<IOCLContext>& AContext, bool ADouble, const String& ASource, int32_t AKinds,
                   const TKRKernelNameFunc& AName);
  bool DoublePresission() const { return FDouble; }
  size_t RealSize() const { return FDouble ? 8 : 4; }
  const Ref<IOCLContext>& Context() const { return FContext; }
  const Ref<IOCLCommandQueue>& Queue() const { return FQueue; }
  const Ref<IOCLProgram>& Program() const { return FProgram; }
  const Ref<IOCLKernel>& Kernel(TKernelsDataEnum AData, int32_t AKind, TWYNormType ANorm) const;

  // Binds on every kernel of the data kinds (in order) that has the argument.
  void SetKernelBuffer(std::initializer_list<TKernelsDataEnum> ATypes, const String& AName,
                       const Ref<IOCLBuffer>& ABuffer);
  void SetKernelValue(std::initializer_list<TKernelsDataEnum> ATypes, const String& AName, double AValue);
  void SetKernelValue(std::initializer_list<TKernelsDataEnum> ATypes, const String& AName, float AValue);
  // R's value: a double or a float.
  void SetKernelReal(std::initializer_list<TKernelsDataEnum> ATypes, const String& AName, double AValue);
  void SetReal(const Ref<IOCLKernel>& AKernel, const String& AName, double AValue);

  // A read-only device buffer copied from the bytes (one byte when empty:
  // OpenCL has no empty buffers).
  Ref<IOCLBuffer> ReadOnly(const void* AData, size_t ABytes);
  // Reals as the device holds them: copied, or converted to floats.
  std::vector<uint8_t> RealBlock(const double* AValues, size_t ACount) const;
  // Device reals read back widened to doubles.
  void ReadReals(const Ref<IOCLBuffer>& ABuffer, size_t ACount, double* ADest);

private:
  template <class F> void ForKernels(std::initializer_list<TKernelsDataEnum> ATypes, const String& AName, F&& AStep);
  Ref<IOCLContext> FContext;
  bool FDouble;
  int32_t FKinds;
  Ref<IOCLProgram> FProgram;
  std::vector<Ref<IOCLKernel>> FKernels; // [data][kind][norm]
  Ref<IOCLCommandQueue> FQueue;
};

} // namespace Korvane
