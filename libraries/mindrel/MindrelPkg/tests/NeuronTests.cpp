// The single neuron: what it sends (nothing without synapses, nothing for
// setters alone, nothing for an unchanged output), the weighted sum, the
// custom type, the pins kept in synapse order, and registration.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "JsonTestSupport.h"
#include "KRNeuron.h"
#include "Korvane.Json.h"
#include "Korvane.Serialization.h"
#include "MindrelTestSupport.h"
#include "RZPinList.h"
#include "RZRegistry.h"
#include "System.Published.h"
#include "System.SysUtils.h"

namespace Korvane::Testing {

// Sends into a synapse through a stored wire.
class TSynapseDriver : public TLockComponent {
  KV_CLASS(TSynapseDriver, TLockComponent)
public:
  explicit TSynapseDriver(TComponent* AOwner = nullptr) : TLockComponent(AOwner) {
    FOutputPin = TRZRealSourcePin::Create(this, FLock);
    FOutputPin->SetName("OutputPin");
  }
  TRZRealSourcePin* OutputPin() const { return FOutputPin.Get(); }

private:
  Ref<TRZRealSourcePin> FOutputPin;
};
KV_CLASS_IMPL(TSynapseDriver)
KV_PUBLISHED(TSynapseDriver) { Published.Property("OutputPin", &TSynapseDriver::OutputPin); }

namespace {

using TNeuron = std::unique_ptr<TKRNeuron, TFree>;

// Real sources wired to the synapses, and what the output sends.
struct TNeuronRig {
  explicit TNeuronRig(TKRNeuron* ANeuron) : Neuron(ANeuron) {
    Output = TRZRealSinkPin::Create(nullptr, nullptr,
                                    [this](TRZBasicPin*, const double& AValue, bool) { Sent.push_back(AValue); });
    EXPECT_TRUE(ANeuron->OutputPin()->Connect(Output.Get()));
  }
  TRZRealSourcePin* Source(int32_t AIndex) {
    while (int32_t(Sources.size()) <= AIndex) {
      Sources.push_back(TRZRealSourcePin::Create(nullptr, nullptr));
      EXPECT_TRUE(Sources.back()->Connect(Neuron->Synapses()->GetItem(int32_t(Sources.size()) - 1)->InputPin()));
    }
    return Sources[size_t(AIndex)].Get();
  }
  TKRNeuron* Neuron;
  std::vector<Ref<TRZRealSourcePin>> Sources;
  Ref<TRZRealSinkPin> Output;
  std::vector<double> Sent;
};

TEST(Neuron, SendsTheActivationOfTheWeightedSumOnlyWhenItChanges) {
  TNeuron neuron(TKRNeuron::Create(nullptr));
  TNeuronRig rig(neuron.get());
  // No synapses: no pin could start a computation, and setters send nothing.
  neuron->SetBias(2);
  neuron->SetNeuronType(ntIdentity);
  EXPECT_TRUE(rig.Sent.empty());
  EXPECT_EQ(neuron->InputPins()->GetCount(), 0);
  neuron->Synapses()->Add()->SetWeight(1);
  neuron->Synapses()->Add()->SetWeight(-1);
  rig.Source(0)->Send(3);
  rig.Source(1)->Send(3);
  // Weights 1 and -1 on equal inputs: the bias.
  EXPECT_EQ(rig.Sent.back(), 2);
  const size_t sent = rig.Sent.size();
  neuron->SetBias(5);
  neuron->Synapses()->GetItem(0)->SetWeight(4);
  EXPECT_EQ(rig.Sent.size(), sent);
  rig.Source(1)->Send(3);
  EXPECT_EQ(rig.Sent.back(), 5 + 12 - 3);
  // The same output again sends nothing.
  rig.Source(1)->Send(3);
  EXPECT_EQ(rig.Sent.size(), sent + 1);
  // Each type, and the derivative at the current sum (s = 14).
  const struct {
    TKRNeuronType Type;
    double Output, Derivative;
  } types[] = {{ntSigmoid, std::tanh(7.0), 2 * std::exp(-14.0) / ((1 + std::exp(-14.0)) * (1 + std::exp(-14.0)))},
               {ntGaussian, std::exp(-196.0), -28 * std::exp(-196.0)},
               {ntCustom, 14, 1}};
  for (const auto& t : types) {
    neuron->SetNeuronType(t.Type);
    rig.Source(0)->Send(3);
    EXPECT_NEAR(rig.Sent.back(), t.Output, 1e-15) << int(t.Type);
    EXPECT_DOUBLE_EQ(neuron->Derivative(), t.Derivative) << int(t.Type);
  }
  // A custom handler replaces the output and the derivative.
  struct THandlers {
    void Function(TObject* ASender, double& AValue) {
      Sender = ASender;
      AValue = AValue * 10;
    }
    void Derivative(TObject*, double AValue, double& ADerivative) { ADerivative = AValue + 0.5; }
    TObject* Sender = nullptr;
  } handlers;
  neuron->SetOnAxonFunction(TKRAxonFunctionNotify(&handlers, &THandlers::Function));
  neuron->SetOnAxonDerivative(TKRAxonDerivativeNotify(&handlers, &THandlers::Derivative));
  rig.Source(1)->Send(2);
  EXPECT_EQ(rig.Sent.back(), 150);
  EXPECT_EQ(handlers.Sender, neuron.get());
  EXPECT_EQ(neuron->Derivative(), 15.5);
  // Sigmoid with weight 1, bias 0 and the input 0: the output 0 (held already: nothing sent).
  TNeuron plain(TKRNeuron::Create(nullptr));
  TNeuronRig zero(plain.get());
  plain->Synapses()->Add()->SetWeight(1);
  zero.Source(0)->Send(0);
  EXPECT_TRUE(zero.Sent.empty() || zero.Sent.back() == 0);
  // A very negative sum gives -1, not a not-a-number.
  zero.Source(0)->Send(-1e6);
  ASSERT_FALSE(zero.Sent.empty());
  EXPECT_EQ(zero.Sent.back(), -1);
}

// An input that is not a number makes the sum none, and every type gives none
// for it, as identity does (sigmoid sent -1 and Gaussian 0 for it, and their
// derivatives claimed a slope).
TEST(Neuron, ASumThatIsNoNumberGivesNoNumberOfEveryType) {
  for (TKRNeuronType type : {ntSigmoid, ntGaussian, ntIdentity, ntCustom}) {
    SCOPED_TRACE(int(type));
    TNeuron neuron(TKRNeuron::Create(nullptr));
    neuron->SetNeuronType(type);
    neuron->Synapses()->Add()->SetWeight(1);
    neuron->Synapses()->Add()->SetWeight(1);
    TNeuronRig rig(neuron.get());
    rig.Source(1)->Send(0.5);
    rig.Source(0)->Send(std::nan(""));
    ASSERT_FALSE(rig.Sent.empty());
    EXPECT_TRUE(std::isnan(rig.Sent.back())) << rig.Sent.back();
    if (type == ntSigmoid || type == ntGaussian) {
      EXPECT_TRUE(std::isnan(neuron->Derivative())) << neuron->Derivative();
    }
    // A number again gives the activation of the sum.
    rig.Source(0)->Send(-0.5);
    EXPECT_EQ(rig.Sent.back(), KRAxonFunction(type, 0.0, nullptr, nullptr));
  }
}

TEST(Neuron, PinsFollowTheSynapseOrder) {
  TNeuron neuron(TKRNeuron::Create(nullptr));
  TKRNeuronSynapses* synapses = neuron->Synapses();
  for (int32_t i = 0; i < 4; ++i) synapses->Add()->SetWeight(i);
  const auto inOrder = [&] {
    if (neuron->InputPins()->GetCount() != synapses->Count()) return false;
    for (int32_t i = 0; i < synapses->Count(); ++i)
      if (neuron->InputPins()->GetPin(i) != synapses->GetItem(i)->InputPin()) return false;
    return true;
  };
  EXPECT_TRUE(inOrder());
  synapses->GetItem(3)->SetIndex(0);
  EXPECT_EQ(synapses->GetItem(0)->Weight(), 3);
  EXPECT_TRUE(inOrder());
  synapses->GetItem(1)->SetIndex(2);
  EXPECT_TRUE(inOrder());
  synapses->Delete(1);
  EXPECT_EQ(synapses->Count(), 3);
  EXPECT_TRUE(inOrder());
  synapses->Clear();
  EXPECT_EQ(neuron->InputPins()->GetCount(), 0);
}

// The activation type's members are registered by name: the inspector
// offered any number of 0 .. 255 for NeuronType (the type had no names), and
// a diagram stored the number. Now the neuron and both kinds of network layer
// store the name and read it back, a number of one of the four (an older
// diagram) still loads, and a number beyond them is refused by name.
TEST(NeuronType, MembersAreRegisteredByNameAndStoredAsNames) {
  const TTypeInfo* type = TypeInfo<TKRNeuronType>();
  EXPECT_EQ(GetEnumNames(type), (std::vector<String>{"ntSigmoid", "ntGaussian", "ntIdentity", "ntCustom"}));
  EXPECT_EQ(type->MinValue(), 0);
  EXPECT_EQ(type->MaxValue(), 3);
  TNeuron neuron(TKRNeuron::Create(nullptr));
  std::unique_ptr<TKRNeuralNetwork, TFree> net(TKRNeuralNetwork::Create(nullptr));
  TKRHiddenNeuronLayer* hidden = net->HiddenLayers()->Add();
  const struct {
    const char* Name;
    TObject* Object;
    std::function<TKRNeuronType()> Get;
  } owners[] = {{"neuron", neuron.get(), [&] { return neuron->NeuronType(); }},
                {"output layer", net->Outputs(), [&] { return net->Outputs()->NeuronType(); }},
                {"hidden layer", hidden, [&] { return hidden->NeuronType(); }}};
  auto load = [](TObject* AObject, const String& AJson) {
    TSerialize::DeserializeProperties(AObject, TJson::CreateReader(TJson::Parse(AJson).Get()).Get());
  };
  for (const auto& o : owners) {
    SCOPED_TRACE(o.Name);
    const TPublishedProperty* prop = FindPublishedProperty(o.Object->ClassType(), "NeuronType");
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(prop->PropType(), type);
    for (TKRNeuronType t : {ntGaussian, ntIdentity, ntCustom, ntSigmoid}) {
      prop->SetValue(o.Object, TValue::From(t));
      Ref<IWriter> writer = TJson::CreateWriter();
      TSerialize::SerializeProperties(o.Object, writer.Get());
      const String json = writer->Element()->ToJson(false);
      const String name = GetEnumName(type, t);
      if (t != ntSigmoid) { // the default is not stored
        EXPECT_NE(json.find("\"NeuronType\":\"" + name + "\""), String::npos) << json;
        prop->SetValue(o.Object, TValue::From(ntSigmoid));
        load(o.Object, json);
        EXPECT_EQ(int(o.Get()), int(t)) << json;
      }
      load(o.Object, "{\"NeuronType\":0}");
      load(o.Object, "{\"NeuronType\":" + IntToStr(int64_t(t)) + "}");
      EXPECT_EQ(int(o.Get()), int(t)) << "stored as the number " << int(t);
    }
    EXPECT_THROW(load(o.Object, R"({"NeuronType":7})"), EReadError);
    EXPECT_EQ(int(o.Get()), int(ntSigmoid));
  }
}

// A diagram's wires name a synapse's pin, and a load names the pins by their
// synapse's place: after synapses were deleted, added and moved, each wire
// comes back to the synapse it went into, and none is lost.
TEST(Neuron, WiresComeBackToTheirSynapsesAfterDeletesAndMoves) {
  using TRoot = std::unique_ptr<TComponent, void (*)(TComponent*)>;
  auto makeRoot = [] {
    TRoot root(TComponent::Create(nullptr), [](TComponent* c) { c->Free(); });
    root->SetName("Form1");
    return root;
  };
  auto store = [](TComponent* AComponent) {
    Ref<IWriter> writer = TJson::CreateWriter();
    TSerializeOptions options;
    options.Include(ComponentType);
    TSerialize::Serialize(AComponent, writer.Get(), nullptr, options);
    return String(writer->Element()->ToJson(false));
  };
  auto make = [](TComponent* ARoot, std::vector<TSynapseDriver*>& ADrivers) {
    auto* neuron = TKRNeuron::Create(ARoot);
    neuron->SetName("N");
    for (int32_t i = 0; i < 4; ++i) {
      ADrivers.push_back(TSynapseDriver::Create(ARoot));
      ADrivers.back()->SetName("D" + IntToStr(i));
    }
    return neuron;
  };
  struct TCase {
    const char* What;
    std::function<void(TKRNeuronSynapses*)> Edit;
  };
  const TCase cases[] = {
      {"the first deleted, one added", [](TKRNeuronSynapses* S) {
         S->Delete(0);
         S->Add();
       }},
      {"the last moved first", [](TKRNeuronSynapses* S) { S->GetItem(3)->SetIndex(0); }},
      {"one moved, one deleted, two added", [](TKRNeuronSynapses* S) {
         S->GetItem(0)->SetIndex(2);
         S->Delete(1);
         S->Add();
         S->Add();
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    std::vector<String> stored;
    std::vector<double> weights;
    {
      TRoot root = makeRoot();
      std::vector<TSynapseDriver*> drivers;
      TKRNeuron* neuron = make(root.get(), drivers);
      for (int32_t i = 0; i < 4; ++i) neuron->Synapses()->Add();
      c.Edit(neuron->Synapses());
      // Each synapse known by its weight; the drivers wired to the first four.
      for (int32_t i = 0; i < neuron->Synapses()->Count(); ++i) neuron->Synapses()->GetItem(i)->SetWeight(10 + i);
      for (int32_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(drivers[i]->OutputPin()->Connect(neuron->Synapses()->GetItem(i)->InputPin()));
        weights.push_back(10 + i);
      }
      stored.push_back(store(neuron));
      for (TSynapseDriver* d : drivers) stored.push_back(store(d));
    }
    // Four wires into four pins of distinct names.
    String links;
    for (size_t i = 1; i < stored.size(); ++i)
      links += (links.empty() ? "" : ",") + Jq(stored[i], ".TSynapseDriver.OutputPin.Links[0]");
    links = "[" + links + "]";
    EXPECT_EQ(Jq(links, "unique | length"), "4") << links;

    TRoot root = makeRoot();
    std::vector<TSynapseDriver*> drivers;
    TKRNeuron* neuron = make(root.get(), drivers);
    std::vector<TComponent*> parts{neuron, drivers[0], drivers[1], drivers[2], drivers[3]};
    for (size_t i = 0; i < parts.size(); ++i)
      TSerialize::Deserialize(TJson::CreateReader(TJson::Parse(stored[i]).Get()).Get(), ClassOf<TComponent>(), parts[i],
                              root.get());
    RZCheckUnloadedLinks();
    RZClearPendingLinks();
    for (int32_t i = 0; i < 4; ++i) {
      TKRNeuronSynapse* synapse = neuron->Synapses()->GetItem(i);
      EXPECT_EQ(synapse->Weight(), weights[i]);
      EXPECT_TRUE(drivers[i]->OutputPin()->IsConnectedTo(synapse->InputPin())) << "D" << i << ": " << links;
    }
  }
}

} // namespace
} // namespace Korvane::Testing
