// The demo diagrams of Demos/: each is what the diagram editor's own save
// code writes for a small diagram built here (KV_UPDATE_DEMOS=1 writes them
// again); each committed file loads into a fresh graph and saves to the same
// bytes, and jq reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include <opencv2/core.hpp>
#include <opencv2/ml.hpp>

#include "DiagramTestSupport.h"
#include "HKMultiWaterfall.h"
#include "KRAngularGauge.h"
#include "KRLinearGauge.h"
#include "KRMatrixDisplay.h"
#include "KRSpectrumDisplay.h"
#include "KRAnalogClock.h"
#include "KRGlassPanel.h"
#include "KRLevelLed.h"
#include "KRProgressBar.h"
#include "KRSegmentClock.h"
#include "KRSegmentGauge.h"
#include "KRThermometer.h"
#include "JQCheckBox.h"
#include "JQLabel.h"
#include "JQSlider.h"
#include "JQTextBox.h"
#include "KRLed.h"
#include "MZHSVWheel.h"
#include "MZClientSocket.h"
#include "MZComPort.h"
#include "MZMQTTClient.h"
#include "ClientRigs.h"
#include "MZModbus.h"
#include "MZModbusClient.h"
#include "MZOPCGroup.h"
#include "OPCFakeServer.h"
#include "MZServerSocket.h"
#include "MQTTTestSupport.h"
#include "MZPacket.h"
#include "SerialTestSupport.h"
#include "SocketTestSupport.h"
#include "KRKNearestNeighbor.h"
#include "KRNaiveBayes.h"
#include "KRNeuralNetwork.h"
#include "KRTrainingData.h"
#include "KRSegmentIndicator.h"
#include "Korvane.LoaderInitialization.Utils.h"
#include "PXClockGen.h"
#include "QBFlipFlops.h"
#include "RZPinList.h"
#include "RZEditorPersistence.h"
#include "WYLogger.h"
#include "WYLowPass.h"
#include "WYMinMax.h"
#include "WYExternalComponents.h"
#include "WYSignalGen.h"
#include "WYFourier.h"
#include "WYPowerSpectrum.h"
#include "WYRandomGen.h"
#include "WYStreamOperations.h"
#include "WYDataPins.h"
#include "WYSimpleDataBuffer.h"
#include "WYClockGen.h"
#include "Korvane.MainThread.h"
#include "Korvane.Timers.h"
#include "WaitTestSupport.h"

namespace Korvane {
namespace {

using diagramtest::TTestDesigner;

const char* const DemoProduct = "Pinlace Studio";
const char* const DemoRootName = "__PinlaceRootUnit__";

// A form unit's edit root: the graph's "Type" is "Form".
class TDemoForm : public TDataModule, public IRZETypeName {
  KV_CLASS_INLINE_CUSTOM_IINTERFACE(TDemoForm, TDataModule, IRZETypeName)
public:
  using TDataModule::TDataModule;
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override { return TDataModule::QueryInterface(IID, Obj); }
  int32_t _AddRef() override { return -1; }
  int32_t _Release() override { return -1; }
  String GetTypeName() override { return "Form"; }
};

// The edited diagram: the root, its designer and root graph, and the form units' parts.
struct TDemoUnit {
  TDemoUnit() : Root(TDataModule::Create(nullptr)) {
    Root->SetName(DemoRootName);
    Root->SetDesigning(true, false);
    Designer = Ref<TTestDesigner>(TTestDesigner::Create(Root));
    Graph = Ref<TRZERootGraph>(TRZERootGraph::Create("RootUnit", nullptr, Ref<IRZEDesignerInterface>(Designer.Get()),
                                                     nullptr, nullptr, true, true));
    Graph->SetOnError([this](String A) { Errors += A + "\n"; });
    Current = this;
  }
  ~TDemoUnit() {
    Current = nullptr;
    for (auto& f : Forms) f->Graph->ClearDiagram();
    Graph->ClearDiagram();
    Graph = nullptr;
    Forms.clear();
    Designer = nullptr;
    FreeObject(Root);
  }
  // A new form unit as the IDE's "Form" factory makes one.
  Ref<IRZEGraph> AddForm() {
    auto& f = *Forms.emplace_back(std::make_unique<TForm>());
    f.Root = TDemoForm::Create(nullptr);
    f.Root->SetName("Form" + IntToStr(static_cast<int32_t>(Forms.size())));
    f.Designer = Ref<TTestDesigner>(TTestDesigner::Create(f.Root));
    f.Graph = Ref<TRZEGraph>(TRZEGraph::Create(f.Root->Name(), nullptr, Ref<IRZEDesignerInterface>(f.Designer.Get()),
                                               nullptr, nullptr, true, true));
    Ref<IRZEGraph> graph(f.Graph.Get());
    Graph->GetSubGraphs()->Add(graph);
    return graph;
  }
  template <class T> T* Add(const String& ABase, TPoint APosition) {
    TComponentState state;
    state.Include(csDesigning);
    auto* c = static_cast<T*>(Designer->Add(
        [&](TComponent* R) {
          TComponentCreationScope scope(state);
          return T::Create(R);
        },
        ABase));
    Graph->FProxiesList.GetComponentProxy(c, false)->SetPosition(APosition);
    return c;
  }
  Ref<IRZEGraphPersistance> Files() {
    return Ref<IRZEGraphPersistance>(TRZEGraphPersistance::Create(Ref<IRZEGraphModel>(Graph.Get())));
  }

  struct TForm {
    TDemoForm* Root = nullptr;
    Ref<TTestDesigner> Designer;
    Ref<TRZEGraph> Graph;
    ~TForm() {
      Graph = nullptr;
      Designer = nullptr;
      if (Root) FreeObject(Root);
    }
  };
  TDataModule* Root;
  Ref<TTestDesigner> Designer;
  Ref<TRZERootGraph> Graph;
  std::vector<std::unique_ptr<TForm>> Forms;
  String Errors;
  static inline TDemoUnit* Current = nullptr;
};

// Iris as scikit-learn ships it, every third sample held out.
struct TIris {
  std::vector<std::vector<double>> Train, Test;
  std::vector<double> TrainLabels;
};
TIris LoadIris() {
  TIris iris;
  std::ifstream in("/usr/lib/python3/dist-packages/sklearn/datasets/data/iris.csv");
  std::string line;
  std::getline(in, line);
  for (int32_t index = 0; std::getline(in, line); ++index) {
    std::vector<double> values;
    std::stringstream fields(line);
    for (std::string field; std::getline(fields, field, ',');) values.push_back(std::stod(field));
    const double label = values.back();
    values.pop_back();
    if (index % 3 == 2) {
      iris.Test.push_back(values);
    } else {
      iris.Train.push_back(values);
      iris.TrainLabels.push_back(label);
    }
  }
  return iris;
}

// The demos and how each is built.
struct TDemo {
  const char* File;
  void (*Build)(TDemoUnit&);
};

// A slow sine (2 Hz around 50, blocks of a tenth of a second) into a block
// meter, for the gauge demos.
TWYMinMax* AddSineMeter(TDemoUnit& U) {
  auto* gen = U.Add<TWYSignalGen>("SignalGen", {48, 48});
  gen->SetSampleRate(1000);
  gen->SetBufferSize(100);
  gen->SetFrequency(2);
  gen->SetAmplitude(40);
  gen->SetOffset(50);
  auto* meter = U.Add<TWYMinMax>("MinMax", {256, 48});
  EXPECT_TRUE(gen->OutputPin()->Connect(meter->InputPin()));
  return meter;
}

const TDemo Demos[] = {
    {"Empty.rzx", [](TDemoUnit&) {}},
    {"FormUnit.rzx", [](TDemoUnit& U) { U.AddForm(); }},
    // A tone through the low pass into a raw file of eight blocks; the
    // logger's progress goes to a state dispatcher.
    {"SignalChain.rzx",
     [](TDemoUnit& U) {
       auto* gen = U.Add<TWYSignalGen>("SignalGen", {48, 48});
       gen->SetSampleRate(8000);
       gen->SetBufferSize(256);
       gen->SetFrequency(440);
       auto* lp = U.Add<TWYLowPass>("LowPass", {256, 48});
       lp->SetFrequency(1000);
       auto* logger = U.Add<TWYLogger>("Logger", {464, 48});
       logger->SetFileName("SignalChain.bin");
       logger->SetCeiling(8 * 256 * 8);
       ASSERT_TRUE(gen->OutputPin()->Connect(lp->InputPin()));
       ASSERT_TRUE(lp->OutputPin()->Connect(logger->InputPin()));
       Ref<TRZBasicStateDispatcher> progress(TRZBasicStateDispatcher::Create("Progress"));
       ASSERT_TRUE(logger->ProgressPin()->ConnectToState(progress.Get()));
     }},
    // A 100 Hz clock toggling a flip-flop whose output lights an LED and
    // segment "a" of a segment indicator.
    {"LedBlink.rzx",
     [](TDemoUnit& U) {
       auto* clock = U.Add<TPXClockGen>("ClockGen", {48, 48});
       clock->SetRate(100);
       auto* flip = U.Add<TQBTFlipFlop>("TFlipFlop", {256, 48});
       auto* led = U.Add<TKRLed>("Led", {464, 48});
       auto* segments = U.Add<TKRSegmentIndicator>("SegmentIndicator", {464, 160});
       ASSERT_TRUE(clock->OutputPin()->Connect(flip->ClockPin()));
       ASSERT_TRUE(flip->OutputPin()->Connect(led->InputPin()));
       ASSERT_TRUE(flip->OutputPin()->Connect(segments->InputPins()->GetPin(0)));
     }},
    // A slow sine (2 Hz around 50, blocks of a tenth of a second) into a
    // block meter whose maximum drives an angular gauge; the gauge holds a
    // hand the user drags.
    {"AngularGauge.rzx",
     [](TDemoUnit& U) {
       TWYMinMax* meter = AddSineMeter(U);
       auto* gauge = U.Add<TKRAngularGauge>("AngularGauge", {464, 48});
       auto* hand = TKRExternalGaugeControlHandElement::Create(U.Root);
       hand->SetName("ControlHand1");
       hand->SetParentComponent(gauge); // as reading the diagram puts it into the list
       ASSERT_TRUE(meter->MaxOutputPin()->Connect(gauge->InputPin()));
     }},
    // The same sine into a block meter whose maximum drives a linear gauge;
    // the gauge holds a hand the user drags, whose value drives a second gauge.
    {"LinearGauge.rzx",
     [](TDemoUnit& U) {
       TWYMinMax* meter = AddSineMeter(U);
       auto* gauge = U.Add<TKRLinearGauge>("LinearGauge", {464, 48});
       auto* second = U.Add<TKRLinearGauge>("LinearGauge", {672, 48});
       auto* hand = TKRExternalLinearGaugeControlHandElement::Create(U.Root);
       hand->SetName("ControlHand1");
       hand->SetParentComponent(gauge); // as reading the diagram puts it into the list
       ASSERT_TRUE(meter->MaxOutputPin()->Connect(gauge->InputPin()));
       ASSERT_TRUE(hand->StatePin()->Connect(second->InputPin()));
     }},
    // A 37 Hz tone in blocks of 1024 through the Fourier transform and the power spectrum into
    // a spectrum display (one bar per value); a matrix display holding a
    // text layer.
    {"Displays.rzx",
     [](TDemoUnit& U) {
       auto* gen = U.Add<TWYSignalGen>("SignalGen", {48, 48});
       gen->SetSampleRate(1000);
       gen->SetBufferSize(1024);
       gen->SetFrequency(37);
       gen->SetAmplitude(10);
       auto* fourier = U.Add<TWYFourier>("Fourier", {256, 48});
       auto* power = U.Add<TWYPowerSpectrum>("PowerSpectrum", {464, 48});
       power->SetProcessHalf(true);
       auto* spectrum = U.Add<TKRSpectrumDisplay>("SpectrumDisplay", {672, 48});
       spectrum->Bars()->Max()->SetValue(20000);
       auto* matrix = U.Add<TKRMatrixDisplay>("MatrixDisplay", {672, 360});
       auto* text = U.Add<TKRTextMatrixLayer>("TextMatrixLayer", {0, 0});
       text->SetText("Pinlace");
       text->SetParentComponent(matrix); // as reading the diagram puts it into the list
       ASSERT_EQ(matrix->Layers()->Count(), 1);
       ASSERT_TRUE(gen->OutputPin()->Connect(fourier->InputPin()));
       ASSERT_TRUE(fourier->OutputPin()->Connect(power->InputPin()));
       ASSERT_TRUE(power->OutputPin()->Connect(spectrum->InputPin()));
     }},
    // A 37 Hz tone's power spectrum into the waterfall's first channel, noise
    // into the second; the cursor's X output of the first channel (the row
    // under it) goes to a logger.
    {"Waterfall.rzx",
     [](TDemoUnit& U) {
       auto* gen = U.Add<TWYSignalGen>("SignalGen", {48, 48});
       gen->SetSampleRate(1000);
       gen->SetBufferSize(256);
       gen->SetFrequency(37);
       gen->SetAmplitude(10);
       auto* fourier = U.Add<TWYFourier>("Fourier", {256, 48});
       auto* power = U.Add<TWYPowerSpectrum>("PowerSpectrum", {464, 48});
       power->SetProcessHalf(true);
       auto* noise = U.Add<TWYRandomGen>("RandomGen", {256, 160});
       noise->SetSampleRate(1000);
       noise->SetBufferSize(128);
       noise->SetLow(0);
       noise->SetHigh(1);
       auto* plot = U.Add<THKMultiWaterfall>("MultiWaterfall", {672, 48});
       plot->Channels()->Add();
       plot->Channels()->Add();
       THKMultiWaterfallCursor* cursor = plot->Cursors()->Add();
       cursor->SetXPosition(2);
       cursor->SetYPosition(20);
       auto* logger = U.Add<TWYLogger>("Logger", {880, 48});
       logger->SetFileName("Waterfall.bin");
       logger->SetCeiling(64 * 128 * 8);
       ASSERT_TRUE(gen->OutputPin()->Connect(fourier->InputPin()));
       ASSERT_TRUE(fourier->OutputPin()->Connect(power->InputPin()));
       ASSERT_TRUE(power->OutputPin()->Connect(plot->Channels()->GetItem(0)->InputPin()));
       ASSERT_TRUE(noise->OutputPin()->Connect(plot->Channels()->GetItem(1)->InputPin()));
       ASSERT_TRUE(cursor->XOutputPins()->GetPin(0)->Connect(logger->InputPin()));
     }},
    // The sine's block maxima on a segment readout, a thermometer, a level
    // LED and a progress bar, beside a segment clock.
    {"Instruments.rzx",
     [](TDemoUnit& U) {
       TWYMinMax* meter = AddSineMeter(U);
       auto* readout = U.Add<TKRSegmentGauge>("SegmentGauge", {464, 48});
       auto* thermometer = U.Add<TKRThermometer>("Thermometer", {672, 48});
       auto* led = U.Add<TKRLevelLed>("LevelLed", {464, 160});
       auto* bar = U.Add<TKRProgressBar>("ProgressBar", {672, 160});
       U.Add<TKRSegmentClock>("SegmentClock", {48, 160});
       ASSERT_TRUE(meter->MaxOutputPin()->Connect(readout->InputPin()));
       ASSERT_TRUE(meter->MaxOutputPin()->Connect(thermometer->InputPin()));
       ASSERT_TRUE(meter->MaxOutputPin()->Connect(led->InputPin()));
       ASSERT_TRUE(meter->MaxOutputPin()->Connect(bar->InputPin()));
     }},
    // A glass panel beside an analog clock on the system time holding a
    // pin-driven hand, and a second clock that shows its Value.
    {"ClockPanel.rzx",
     [](TDemoUnit& U) {
       U.Add<TKRGlassPanel>("GlassPanel", {48, 48});
       auto* clock = U.Add<TKRAnalogClock>("AnalogClock", {256, 48});
       auto* hand = TKRExternalClockHandElement::Create(U.Root);
       hand->SetName("ClockHand1");
       hand->SetParentComponent(clock); // as reading the diagram puts it into the list
       auto* fixed = U.Add<TKRAnalogClock>("AnalogClock", {464, 48});
       fixed->SetTimeSource(tsValue);
       fixed->SetValue(EncodeTime(10, 10, 0, 0));
     }},
    // Feature vectors from outside through the features converter into a naive
    // Bayes classifier trained on iris (100 samples), its class to the outside.
    {"NaiveBayesIris.rzx",
     [](TDemoUnit& U) {
       const TIris iris = LoadIris();
       ASSERT_EQ(iris.Train.size(), 100u);
       auto* in = U.Add<TWYExternalRealInput>("ExternalRealInput", {48, 48});
       auto* nb = U.Add<TKRNaiveBayes>("NaiveBayes", {256, 48});
       auto* out = U.Add<TWYExternalRealValueOutput>("ExternalRealValueOutput", {464, 48});
       std::vector<Ref<IWYRealBuffer>> rows;
       for (const auto& row : iris.Train)
         rows.emplace_back(TWYRealBuffer::CreateData(row.data(), uint32_t(row.size())));
       nb->Train(rows, iris.TrainLabels, false);
       ASSERT_TRUE(in->OutputPin()->Connect(nb->InputPin()));
       ASSERT_TRUE(nb->ClassOutputPin()->Connect(out->InputPin()));
     }},
    // The same feature vectors into a k-nearest-neighbours classifier (K 5,
    // Euclidean) holding the 100 training samples, its class to the outside.
    {"KnnIris.rzx",
     [](TDemoUnit& U) {
       const TIris iris = LoadIris();
       ASSERT_EQ(iris.Train.size(), 100u);
       auto* in = U.Add<TWYExternalRealInput>("ExternalRealInput", {48, 48});
       auto* knn = U.Add<TKRKNearestNeighbor>("KNearestNeighbor", {256, 48});
       auto* out = U.Add<TWYExternalRealValueOutput>("ExternalRealValueOutput", {464, 48});
       knn->SetK(5);
       knn->SetDistanceFunction(ntL2Norm);
       std::vector<Ref<IWYRealBuffer>> rows;
       for (const auto& row : iris.Train)
         rows.emplace_back(TWYRealBuffer::CreateData(row.data(), uint32_t(row.size())));
       knn->Train(rows, iris.TrainLabels, false);
       ASSERT_TRUE(in->OutputPin()->Connect(knn->InputPin()));
       ASSERT_TRUE(knn->ClassOutputPin()->Connect(out->InputPin()));
     }},
    // Training vectors and their classes from outside into a training-data
    // component whose Train trains a kNN classifier searching on the OpenCL
    // device of the "Default" platform; vectors to classify come from a second
    // input, the class goes outside.
    {"KnnOpenCL.rzx",
     [](TDemoUnit& U) {
       auto* features = U.Add<TWYExternalRealInput>("ExternalRealInput", {48, 48});
       auto* responses = U.Add<TWYExternalRealValueInput>("ExternalRealValueInput", {48, 160});
       auto* samples = U.Add<TWYExternalRealInput>("ExternalRealInput", {48, 272});
       auto* data = U.Add<TKRTrainingData>("TrainingData", {256, 96});
       auto* knn = U.Add<TKRKNearestNeighbor>("KNearestNeighbor", {464, 160});
       auto* out = U.Add<TWYExternalRealValueOutput>("ExternalRealValueOutput", {672, 160});
       knn->SetK(5);
       knn->SetDistanceFunction(ntL2Norm);
       static_cast<TKVGPUProcessingEngine*>(knn->Processing()->Engines()->Add(TKVGPUProcessingEngine::ClassInfo()))
           ->SetPlatform("Default");
       ASSERT_TRUE(features->OutputPin()->Connect(data->FeaturesInputPin()));
       ASSERT_TRUE(responses->OutputPin()->Connect(data->ResponseInputPin()));
       ASSERT_TRUE(data->OutputPin()->Connect(knn->TrainingInputPin()));
       ASSERT_TRUE(samples->OutputPin()->Connect(knn->InputPin()));
       ASSERT_TRUE(knn->ClassOutputPin()->Connect(out->InputPin()));
     }},
    // The same feature vectors into a perceptron (4 inputs, 8 hidden neurons,
    // one output per class) trained by RProp on the one-hot training classes,
    // its class to the outside.
    {"NeuralNetworkIris.rzx",
     [](TDemoUnit& U) {
       const TIris iris = LoadIris();
       ASSERT_EQ(iris.Train.size(), 100u);
       auto* in = U.Add<TWYExternalRealInput>("ExternalRealInput", {48, 48});
       auto* net = U.Add<TKRNeuralNetwork>("NeuralNetwork", {256, 48});
       auto* out = U.Add<TWYExternalRealValueOutput>("ExternalRealValueOutput", {464, 48});
       net->Inputs()->SetSize(4);
       net->Outputs()->SetSize(3);
       net->HiddenLayers()->Add()->SetCountNeurons(8);
       const uint32_t seed = KRRealRngSeed();
       KRSetRealRngSeed(5);
       std::unique_ptr<TKRNeuralNetworkRPropTrain, void (*)(TObject*)> train(
           TKRNeuralNetworkRPropTrain::Create(nullptr), [](TObject* A) { A->Free(); });
       train->SetNeuralNetwork(net);
       train->TerminationCriteria()->SetTerminationTypes({ttIteration});
       train->TerminationCriteria()->SetMaxIteration(300);
       std::vector<Ref<IWYRealBuffer>> rows, responses;
       for (size_t i = 0; i < iris.Train.size(); ++i) {
         rows.emplace_back(TWYRealBuffer::CreateData(iris.Train[i].data(), uint32_t(iris.Train[i].size())));
         std::vector<double> hot(3, 0.0);
         hot[size_t(iris.TrainLabels[i])] = 1;
         responses.emplace_back(TWYRealBuffer::CreateData(hot.data(), 3));
       }
       train->Train(rows, responses);
       KRSetRealRngSeed(seed);
       ASSERT_TRUE(in->OutputPin()->Connect(net->InputPin()));
       ASSERT_TRUE(net->ClassOutputPin()->Connect(out->InputPin()));
     }},
    // Values from outside framed into packets (marker AA 55, checksum) onto
    // a serial port; packets read from the port come out as values. The
    // port is a placeholder: a run sets it to a real one.
    {"SerialPackets.rzx",
     [](TDemoUnit& U) {
       auto* ii = U.Add<TWYExternalIntegerValueInput>("ExternalIntegerValueInput", {48, 48});
       auto* ri = U.Add<TWYExternalRealValueInput>("ExternalRealValueInput", {48, 160});
       auto* packet = U.Add<TMZPacket>("Packet", {256, 96});
       auto* port = U.Add<TMZComPort>("ComPort", {464, 96});
       auto* unpacket = U.Add<TMZUnpacket>("Unpacket", {672, 96});
       auto* io = U.Add<TWYExternalIntegerValueOutput>("ExternalIntegerValueOutput", {880, 48});
       auto* ro = U.Add<TWYExternalRealValueOutput>("ExternalRealValueOutput", {880, 160});
       port->SetPort("ttyS0");
       for (auto* c : {static_cast<TMZBasicPpacketUnpacket*>(packet), static_cast<TMZBasicPpacketUnpacket*>(unpacket)})
         c->HeadMarker()->SetMarker({0xAA, 0x55});
       auto* pi = static_cast<TMZIntegerBinaryPacketElement*>(packet->Elements()->Add(TMZIntegerBinaryPacketElement::ClassInfo()));
       auto* pr = static_cast<TMZRealBinaryPacketElement*>(packet->Elements()->Add(TMZRealBinaryPacketElement::ClassInfo()));
       auto* ui = static_cast<TMZIntegerBinaryUnpacketElement*>(unpacket->Elements()->Add(TMZIntegerBinaryUnpacketElement::ClassInfo()));
       auto* ur = static_cast<TMZRealBinaryUnpacketElement*>(unpacket->Elements()->Add(TMZRealBinaryUnpacketElement::ClassInfo()));
       ASSERT_TRUE(ii->OutputPin()->Connect(pi->InputPin()));
       ASSERT_TRUE(ri->OutputPin()->Connect(pr->InputPin()));
       ASSERT_TRUE(packet->OutputPin()->Connect(port->InputPin()));
       ASSERT_TRUE(port->OutputPin()->Connect(unpacket->InputPin()));
       ASSERT_TRUE(ui->OutputPin()->Connect(io->InputPin()));
       ASSERT_TRUE(ur->OutputPin()->Connect(ro->InputPin()));
     }},
    // Texts from outside published to a broker, and a subscription's texts
    // back out: the MQTT client between a client socket's pins. Host and
    // port are placeholders: a run points them at a broker.
    {"MqttBridge.rzx",
     [](TDemoUnit& U) {
       auto* in = U.Add<TWYExternalStringValueInput>("ExternalStringValueInput", {48, 48});
       auto* client = U.Add<TMZMQTTClient>("MQTTClient", {256, 96});
       auto* socket = U.Add<TMZClientSocket>("ClientSocket", {464, 96});
       auto* out = U.Add<TWYExternalStringValueOutput>("ExternalStringValueOutput", {464, 224});
       socket->SetHost("127.0.0.1");
       socket->SetPort(1883);
       auto* write = static_cast<TMZMQTTWriteTextTopic*>(client->Topics()->Add(TMZMQTTWriteTextTopic::ClassInfo()));
       write->SetName("ToBroker");
       write->SetTopic("pinlace/out");
       auto* read = static_cast<TMZMQTTReadTextTopic*>(client->Topics()->Add(TMZMQTTReadTextTopic::ClassInfo()));
       read->SetName("FromBroker");
       read->SetTopic("pinlace/in");
       ASSERT_TRUE(in->OutputPin()->Connect(write->InputPin()));
       ASSERT_TRUE(client->OutputPin()->Connect(socket->InputPin()));
       ASSERT_TRUE(socket->OutputPin()->Connect(client->InputPin()));
       ASSERT_TRUE(read->OutputPin()->Connect(out->InputPin()));
     }},
    // A Modbus server: the server socket (loopback only; the port is a
    // placeholder a run points elsewhere) before the TCP protocol and a
    // device with all four tables; values from outside feed two input
    // registers, two holding registers drive outputs.
    {"ModbusServer.rzx",
     [](TDemoUnit& U) {
       auto* socket = U.Add<TMZServerSocket>("ServerSocket", {48, 96});
       auto* protocol = U.Add<TMZModbusServerTCPProtocol>("ModbusServerTCPProtocol", {256, 96});
       auto* device = U.Add<TMZModbusDevice>("ModbusDevice", {464, 96});
       auto* ii = U.Add<TWYExternalIntegerValueInput>("ExternalIntegerValueInput", {256, 256});
       auto* ri = U.Add<TWYExternalRealValueInput>("ExternalRealValueInput", {256, 352});
       auto* io = U.Add<TWYExternalIntegerValueOutput>("ExternalIntegerValueOutput", {672, 48});
       auto* ro = U.Add<TWYExternalRealValueOutput>("ExternalRealValueOutput", {672, 160});
       socket->SetPort(1502);
       const auto table = [&](TClass AClass) { return device->Tables()->Add(AClass); };
       auto* coils = static_cast<TMZModbusDeviceTableCoils*>(table(TMZModbusDeviceTableCoils::ClassInfo()));
       for (int i = 0; i < 4; ++i) coils->Coils()->Add(TMZModbusDeviceCoil::ClassInfo());
       auto* inputs = static_cast<TMZModbusDeviceTableDigitalInputs*>(table(TMZModbusDeviceTableDigitalInputs::ClassInfo()));
       for (int i = 0; i < 2; ++i) inputs->DigitalInputs()->Add(TMZModbusDeviceDigitalInput::ClassInfo());
       auto* holding =
           static_cast<TMZModbusDeviceTableHoldingRegisters*>(table(TMZModbusDeviceTableHoldingRegisters::ClassInfo()))
               ->Registers();
       const auto add = [](auto* AItems, TClass AClass, bool AMSWFirst) {
         auto* item = AItems->Add(AClass);
         if (auto* wide = dynamic_cast<TMZModbusServerBasicWordOrderHoldingRegister*>(item))
           wide->SetMostSignificantWordFirst(AMSWFirst);
         if (auto* wide = dynamic_cast<TMZModbusServerBasicWordOrderInputRegister*>(item))
           wide->SetMostSignificantWordFirst(AMSWFirst);
         return item;
       };
       add(holding, TMZModbusServerHoldingRegister16BitUnsigned::ClassInfo(), false);
       add(holding, TMZModbusServerHoldingRegister16BitInteger::ClassInfo(), false);
       add(holding, TMZModbusServerHoldingRegister32BitUnsigned::ClassInfo(), false);
       auto* i32 = static_cast<TMZModbusServerHoldingRegister32BitInteger*>(
           add(holding, TMZModbusServerHoldingRegister32BitInteger::ClassInfo(), true));
       i32->SetName("Setpoint");
       add(holding, TMZModbusServerHoldingRegister32BitFloat::ClassInfo(), true);
       add(holding, TMZModbusServerHoldingRegister64BitUnsigned::ClassInfo(), false);
       add(holding, TMZModbusServerHoldingRegister64BitInteger::ClassInfo(), true);
       auto* f64 = static_cast<TMZModbusServerHoldingRegister64BitFloat*>(
           add(holding, TMZModbusServerHoldingRegister64BitFloat::ClassInfo(), false));
       f64->SetName("Gain");
       auto* input =
           static_cast<TMZModbusDeviceTableInputRegisters*>(table(TMZModbusDeviceTableInputRegisters::ClassInfo()))
               ->Registers();
       auto* ir16 = static_cast<TMZModbusServerInputRegister16BitInteger*>(
           add(input, TMZModbusServerInputRegister16BitInteger::ClassInfo(), false));
       ir16->SetName("Level");
       add(input, TMZModbusServerInputRegister32BitUnsigned::ClassInfo(), true);
       auto* ir64 = static_cast<TMZModbusServerInputRegister64BitFloat*>(
           add(input, TMZModbusServerInputRegister64BitFloat::ClassInfo(), false));
       ir64->SetName("Flow");
       ASSERT_TRUE(socket->OutputPin()->Connect(protocol->InputPin()));
       ASSERT_TRUE(protocol->ModbusOutputPin()->Connect(device->ModbusInputPin()));
       ASSERT_TRUE(ii->OutputPin()->Connect(ir16->InputPin()));
       ASSERT_TRUE(ri->OutputPin()->Connect(ir64->InputPin()));
       ASSERT_TRUE(i32->StatePin()->Connect(io->InputPin()));
       ASSERT_TRUE(f64->StatePin()->Connect(ro->InputPin()));
     }},
    // A Modbus client: a remote device access polling ten times a second
    // through the TCP client protocol and a client socket (the port is a
    // placeholder a run points at a server): single and multi-item reads of
    // 16-, 32- and 64-bit registers in both word orders to outputs, and
    // writes fed from outside.
    {"ModbusClient.rzx",
     [](TDemoUnit& U) {
       auto* socket = U.Add<TMZClientSocket>("ClientSocket", {464, 96});
       auto* protocol = U.Add<TMZModbusClientTCPProtocol>("ModbusClientTCPProtocol", {256, 96});
       auto* access = U.Add<TMZModbusRemoteDeviceAccess>("ModbusRemoteDeviceAccess", {48, 96});
       socket->SetHost("127.0.0.1");
       socket->SetPort(502);
       ASSERT_TRUE(access->ModbusOutputPin()->Connect(protocol->ModbusInputPin()));
       ASSERT_TRUE(protocol->OutputPin()->Connect(socket->InputPin()));
       ASSERT_TRUE(socket->OutputPin()->Connect(protocol->InputPin()));
       int32_t y = 48;
       const auto out = [&](auto* APin, auto* AOutput) {
         ASSERT_TRUE(APin->Connect(AOutput->InputPin()));
         y += 64;
       };
       int32_t index = 0;
       const auto request = [&](TClass AClass, uint16_t AAddress) {
         auto* r = access->Requests()->Add(AClass);
         r->SetAddress(AAddress);
         r->SetName("Request" + IntToStr(++index));
         return r;
       };
       auto* u16 = static_cast<TMZModbusReadHoldingRegister16BitUnsignedRequest*>(
           request(TMZModbusReadHoldingRegister16BitUnsignedRequest::ClassInfo(), 2));
       out(u16->OutputPin(), U.Add<TWYExternalUnsignedValueOutput>("ExternalUnsignedValueOutput", {672, y}));
       auto* u32 = static_cast<TMZModbusReadHoldingRegister32BitUnsignedRequest*>(
           request(TMZModbusReadHoldingRegister32BitUnsignedRequest::ClassInfo(), 0));
       out(u32->OutputPin(), U.Add<TWYExternalUnsignedValueOutput>("ExternalUnsignedValueOutput", {672, y}));
       auto* u32m = static_cast<TMZModbusReadHoldingRegister32BitUnsignedRequest*>(
           request(TMZModbusReadHoldingRegister32BitUnsignedRequest::ClassInfo(), 0));
       u32m->SetMostSignificantWordFirst(true);
       out(u32m->OutputPin(), U.Add<TWYExternalUnsignedValueOutput>("ExternalUnsignedValueOutput", {672, y}));
       auto* u64 = static_cast<TMZModbusReadHoldingRegister64BitUnsignedRequest*>(
           request(TMZModbusReadHoldingRegister64BitUnsignedRequest::ClassInfo(), 3));
       out(u64->OutputPin(), U.Add<TWYExternalUInt64ValueOutput>("ExternalUInt64ValueOutput", {672, y}));
       auto* f32 = static_cast<TMZModbusReadHoldingRegister32BitFloatRequest*>(
           request(TMZModbusReadHoldingRegister32BitFloatRequest::ClassInfo(), 7));
       out(f32->OutputPin(), U.Add<TWYExternalFloatValueOutput>("ExternalFloatValueOutput", {672, y}));
       auto* f64 = static_cast<TMZModbusReadInputRegister64BitFloatRequest*>(
           request(TMZModbusReadInputRegister64BitFloatRequest::ClassInfo(), 6));
       out(f64->OutputPin(), U.Add<TWYExternalRealValueOutput>("ExternalRealValueOutput", {672, y}));
       auto* block = static_cast<TMZModbusReadHoldingRegistersRequest*>(
           request(TMZModbusReadHoldingRegistersRequest::ClassInfo(), 0));
       auto* first = static_cast<TMZModbusReadRegister32BitUnsigned*>(
           block->Items()->Add(TMZModbusReadRegister32BitUnsigned::ClassInfo()));
       first->SetMostSignificantWordFirst(true);
       first->SetName("BlockFirst");
       auto* signed16 = static_cast<TMZModbusReadRegister16BitInteger*>(
           block->Items()->Add(TMZModbusReadRegister16BitInteger::ClassInfo()));
       signed16->SetName("BlockSecond");
       out(first->OutputPin(), U.Add<TWYExternalUnsignedValueOutput>("ExternalUnsignedValueOutput", {672, y}));
       out(signed16->OutputPin(), U.Add<TWYExternalIntegerValueOutput>("ExternalIntegerValueOutput", {672, y}));
       auto* w16 = static_cast<TMZModbusWriteHoldingRegister16BitIntegerRequest*>(
           request(TMZModbusWriteHoldingRegister16BitIntegerRequest::ClassInfo(), 20));
       auto* w64 = static_cast<TMZModbusWriteHoldingRegister64BitFloatRequest*>(
           request(TMZModbusWriteHoldingRegister64BitFloatRequest::ClassInfo(), 24));
       w64->SetMostSignificantWordFirst(true);
       ASSERT_TRUE(U.Add<TWYExternalIntegerValueInput>("ExternalIntegerValueInput", {48, 352})
                       ->OutputPin()
                       ->Connect(w16->InputPin()));
       ASSERT_TRUE(U.Add<TWYExternalRealValueInput>("ExternalRealValueInput", {48, 448})
                       ->OutputPin()
                       ->Connect(w64->InputPin()));
     }},
    // An OPC DA client: a Remote OPC Server naming the test servers' ProgID
    // (no shipped build registers one), a fast and a slow group, read points
    // to external outputs and an LED, write points fed from external inputs and
    // a check box, and a read-write point whose state goes out.
    {"OpcClient.rzx",
     [](TDemoUnit& U) {
       auto* server = U.Add<TMZOPCRemoteServer>("OPCRemoteServer", {48, 96});
       server->SetServerName(OPCTest::KFakeProgID);
       // Named groups and points: the wires into a point name it by its path.
       const auto group = [&](const char* AName, uint32_t ARate) {
         auto* g = server->Groups()->Add();
         g->SetName(AName);
         g->SetUpdateRate(ARate);
         return g;
       };
       int32_t index = 0;
       const auto point = [&](TMZOPCGroup* AGroup, TClass AClass, const char* AItem) {
         auto* p = AGroup->Points()->Add(AClass);
         p->SetName("Point" + IntToStr(++index));
         p->SetItemName(AItem);
         return p;
       };
       TMZOPCGroup* fast = group("Fast", 100);
       TMZOPCGroup* slow = group("Slow", 500);
       int32_t y = 48;
       const auto out = [&](auto* APin, auto* AOutput) {
         ASSERT_TRUE(APin->Connect(AOutput->InputPin()));
         y += 64;
       };
       const auto in = [&](auto* AInput, auto* APin) {
         ASSERT_TRUE(AInput->OutputPin()->Connect(APin));
         y += 64;
       };
       out(static_cast<TMZOPCReadRealPoint*>(point(fast, TMZOPCReadRealPoint::ClassInfo(), "Plant.Real8"))->OutputPin(),
           U.Add<TWYExternalRealValueOutput>("ExternalRealValueOutput", {464, y}));
       out(static_cast<TMZOPCReadIntegerPoint*>(point(fast, TMZOPCReadIntegerPoint::ClassInfo(), "Plant.Int4"))
               ->OutputPin(),
           U.Add<TWYExternalIntegerValueOutput>("ExternalIntegerValueOutput", {464, y}));
       out(static_cast<TMZOPCReadInt64Point*>(point(fast, TMZOPCReadInt64Point::ClassInfo(), "Plant.Int8"))->OutputPin(),
           U.Add<TWYExternalInt64ValueOutput>("ExternalInt64ValueOutput", {464, y}));
       out(static_cast<TMZOPCReadStringPoint*>(point(fast, TMZOPCReadStringPoint::ClassInfo(), "Plant.String"))
               ->OutputPin(),
           U.Add<TWYExternalStringValueOutput>("ExternalStringValueOutput", {464, y}));
       out(static_cast<TMZOPCReadWriteRealPoint*>(point(slow, TMZOPCReadWriteRealPoint::ClassInfo(), "Plant.Real4"))
               ->StatePin(),
           U.Add<TWYExternalRealValueOutput>("ExternalRealValueOutput", {464, y}));
       y = 48;
       in(U.Add<TWYExternalRealValueInput>("ExternalRealValueInput", {-160, y}),
          static_cast<TMZOPCWriteRealPoint*>(point(slow, TMZOPCWriteRealPoint::ClassInfo(), "Plant.Real8"))->InputPin());
       in(U.Add<TWYExternalIntegerValueInput>("ExternalIntegerValueInput", {-160, y}),
          static_cast<TMZOPCWriteIntegerPoint*>(point(slow, TMZOPCWriteIntegerPoint::ClassInfo(), "Plant.Int4"))
              ->InputPin());
       in(U.Add<TWYExternalInt64ValueInput>("ExternalInt64ValueInput", {-160, y}),
          static_cast<TMZOPCWriteInt64Point*>(point(slow, TMZOPCWriteInt64Point::ClassInfo(), "Plant.Int8"))->InputPin());
       in(U.Add<TWYExternalStringValueInput>("ExternalStringValueInput", {-160, y}),
          static_cast<TMZOPCWriteStringPoint*>(point(slow, TMZOPCWriteStringPoint::ClassInfo(), "Plant.String"))
              ->InputPin());
       // Booleans: the server's on an LED, a check box's state to the server.
       out(static_cast<TMZOPCReadBooleanPoint*>(point(fast, TMZOPCReadBooleanPoint::ClassInfo(), "Plant.Bool"))
               ->OutputPin(),
           U.Add<TKRLed>("Led", {464, 400}));
       ASSERT_TRUE(U.Add<TJQCheckBox>("CheckBox", {-160, 400})
                       ->StatePin()
                       ->Connect(static_cast<TMZOPCWriteBooleanPoint*>(
                                     point(slow, TMZOPCWriteBooleanPoint::ClassInfo(), "Plant.Bool"))
                                     ->InputPin()));
     }},
    // User-interface components on wires: a text box into a label, a slider
    // into an HSV wheel's hue, a check box lighting an LED.
    {"Controls.rzx",
     [](TDemoUnit& U) {
       auto* box = U.Add<TJQTextBox>("TextBox", {48, 48});
       auto* label = U.Add<TJQLabel>("Label", {256, 48});
       auto* slider = U.Add<TJQSlider>("Slider", {48, 160});
       auto* wheel = U.Add<TMZHSVWheel>("HSVWheel", {256, 160});
       auto* check = U.Add<TJQCheckBox>("CheckBox", {48, 320});
       auto* led = U.Add<TKRLed>("Led", {256, 320});
       ASSERT_TRUE(box->StatePin()->Connect(label->InputPin()));
       ASSERT_TRUE(slider->StatePin()->Connect(wheel->HuePin()));
       ASSERT_TRUE(check->StatePin()->Connect(led->InputPin()));
     }},
};

std::string ReadAll(const String& AFile) {
  std::ifstream in(AFile, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class DemoDiagrams : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    static bool once = [] {
      RegisterClasses({ClassOf<TWYSignalGen>(), ClassOf<TWYLowPass>(), ClassOf<TWYLogger>(), ClassOf<TPXClockGen>(),
                       ClassOf<TQBTFlipFlop>(), ClassOf<TKRLed>(), ClassOf<TWYExternalIntegerValueInput>(),
                       ClassOf<TWYExternalRealValueInput>(), ClassOf<TWYExternalIntegerValueOutput>(), ClassOf<TMZPacket>(),
                       ClassOf<TMZComPort>(), ClassOf<TMZUnpacket>(), ClassOf<TKRSegmentIndicator>(),
                       ClassOf<TWYExternalRealInput>(), ClassOf<TKRNaiveBayes>(), ClassOf<TKRKNearestNeighbor>(), ClassOf<TKRTrainingData>(), ClassOf<TKRNeuralNetwork>(),
                       ClassOf<TWYExternalRealValueOutput>(), ClassOf<TWYMinMax>(), ClassOf<TKRAngularGauge>(),
                       ClassOf<TKRExternalGaugeControlHandElement>(), ClassOf<TKRLinearGauge>(),
                       ClassOf<TKRExternalLinearGaugeControlHandElement>(), ClassOf<TJQTextBox>(), ClassOf<TJQLabel>(),
                       ClassOf<TJQSlider>(), ClassOf<TMZHSVWheel>(), ClassOf<TJQCheckBox>(),
                       ClassOf<TWYExternalStringValueInput>(), ClassOf<TWYExternalStringValueOutput>(),
                       ClassOf<TMZMQTTClient>(), ClassOf<TMZClientSocket>(), ClassOf<TKRSegmentGauge>(),
                       ClassOf<TKRThermometer>(), ClassOf<TKRLevelLed>(), ClassOf<TKRProgressBar>(),
                       ClassOf<TKRSegmentClock>(), ClassOf<TKRGlassPanel>(), ClassOf<TKRAnalogClock>(),
                       ClassOf<TKRExternalClockHandElement>()});
      RegisterClasses({ClassOf<TWYRandomGen>(), ClassOf<THKMultiWaterfall>()});
      RegisterClasses({ClassOf<TWYFourier>(), ClassOf<TWYPowerSpectrum>(), ClassOf<TKRSpectrumDisplay>(),
                       ClassOf<TKRMatrixDisplay>(), ClassOf<TKRTextMatrixLayer>()});
      RegisterClasses({ClassOf<TMZServerSocket>(), ClassOf<TMZModbusServerTCPProtocol>(), ClassOf<TMZModbusDevice>(),
                       ClassOf<TMZModbusClientTCPProtocol>(), ClassOf<TMZModbusRemoteDeviceAccess>(),
                       ClassOf<TWYExternalUnsignedValueOutput>(), ClassOf<TWYExternalFloatValueOutput>(),
                       ClassOf<TWYExternalUInt64ValueOutput>()});
      RegisterClasses({ClassOf<TMZOPCRemoteServer>(), ClassOf<TWYExternalInt64ValueInput>(),
                       ClassOf<TWYExternalInt64ValueOutput>()});
      TPinlaceRootFactory::Register("Form", TRZEGraphFactoryFunc([] {
                                      return TDemoUnit::Current ? TDemoUnit::Current->AddForm() : Ref<IRZEGraph>();
                                    }));
      return true;
    }();
    static_cast<void>(once);
  }
  void SetUp() override {
    Folder = std::filesystem::temp_directory_path() / ("demos-" + std::to_string(::getpid()));
    std::filesystem::create_directories(Folder);
  }
  void TearDown() override { std::filesystem::remove_all(Folder); }
  std::filesystem::path Folder;
};

TEST_F(DemoDiagrams, EachLoadsIntoAFreshGraphAndSavesToTheSameBytes) {
  const bool update = std::getenv("KV_UPDATE_DEMOS") && String(std::getenv("KV_UPDATE_DEMOS")) == "1";
  for (const TDemo& demo : Demos) {
    SCOPED_TRACE(demo.File);
    const String committed = String(KV_DEMOS) + "/" + demo.File;
    if (update) {
      TDemoUnit unit;
      demo.Build(unit);
      ASSERT_TRUE(unit.Files()->Save(DemoProduct, committed)) << unit.Errors;
    }
    const String again = (Folder / demo.File).string();
    {
      TDemoUnit unit;
      ASSERT_TRUE(unit.Files()->Load(committed, dmDesign, nullptr)) << unit.Errors;
      ASSERT_TRUE(unit.Files()->Save(DemoProduct, again)) << unit.Errors;
    }
    const std::string bytes = ReadAll(committed);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(ReadAll(again), bytes);
    const int status = std::system(("jq -e '.Content == \"Pinlace Diagram\" and .Version == \"2\"' '" + committed +
                                    "' > /dev/null")
                                       .c_str());
    EXPECT_EQ(status, 0);
  }
}

// An LED whose colour and glow the user changed keeps them through the
// diagram file: stored in its instance, the list link at most once, read back.
TEST_F(DemoDiagrams, AnLedsChangedColourSurvivesSaveAndLoad) {
  const String file = (Folder / "ColouredLed.rzx").string();
  {
    TDemoUnit unit;
    auto* led = unit.Add<TKRLed>("Led", {48, 48});
    led->SetColor(TAlphaColor(0xFF0000FF));
    led->SetShowGlow(false);
    ASSERT_TRUE(unit.Files()->Save(DemoProduct, file)) << unit.Errors;
  }
  EXPECT_EQ(std::system(("jq -e '[.. | objects | .TKRLed? // empty] | length == 1 and (.[0] | has(\"Color\") and "
                         ".ShowGlow == false)' '" + file + "' > /dev/null")
                            .c_str()),
            0)
      << ReadAll(file);
  // Every occurrence, also a repeated member of one object.
  EXPECT_EQ(std::system(("jq -n -e --stream '[inputs | select(length == 2 and .[0][-1] == \"_OwnerCollection\")] "
                         "| length <= 1' '" + file + "' > /dev/null")
                            .c_str()),
            0)
      << ReadAll(file);
  TDemoUnit unit;
  ASSERT_TRUE(unit.Files()->Load(file, dmDesign, nullptr)) << unit.Errors;
  auto* led = dynamic_cast<TKRLed*>(unit.Root->FindComponent("Led1"));
  ASSERT_NE(led, nullptr);
  EXPECT_EQ(led->Color(), TAlphaColor(0xFF0000FF));
  EXPECT_FALSE(led->ShowGlow());
}

// The chain demo as the headless package reads it: three components wired in
// order, the logger's progress on a dispatcher of its own, nothing running in
// dmDesign.
TEST_F(DemoDiagrams, TheChainLoadsHeadlessInDesignWiredAndIdle) {
  std::unique_ptr<TComponent, void (*)(TComponent*)> root(TDataModule::Create(nullptr), [](TComponent* c) { c->Free(); });
  root->SetName("Host");
  Ref<IRZEDesignerInterface> designer = Ref<IRZEDesignerInterface>::Attach(Pinlace_CreateEditorDesigner(root.get()));
  Ref<IRZEGraphModel> graph = Ref<IRZEGraphModel>::Attach(Pinlace_CreateGraph(designer.Get()));
  ASSERT_TRUE(Pinlace_LoadGraph((String(KV_DEMOS) + "/SignalChain.rzx").c_str(), designer.Get(), graph.Get(), dmDesign));
  TComponent *g = nullptr, *l = nullptr, *o = nullptr;
  ASSERT_TRUE(graph->GetHostsideComponentByName("SignalGen1", g));
  ASSERT_TRUE(graph->GetHostsideComponentByName("LowPass1", l));
  ASSERT_TRUE(graph->GetHostsideComponentByName("Logger1", o));
  auto* gen = dynamic_cast<TWYSignalGen*>(g);
  auto* lp = dynamic_cast<TWYLowPass*>(l);
  auto* logger = dynamic_cast<TWYLogger*>(o);
  ASSERT_TRUE(gen && lp && logger);
  EXPECT_TRUE(gen->OutputPin()->IsConnectedTo(lp->InputPin()));
  EXPECT_TRUE(lp->OutputPin()->IsConnectedTo(logger->InputPin()));
  ASSERT_EQ(logger->ProgressPin()->GetStateDispatcherCount(), 1);
  EXPECT_EQ(logger->ProgressPin()->GetStateDispatcher(0)->GetName(), "Progress");
  EXPECT_TRUE(gen->ComponentState().Contains(csDesigning));
  EXPECT_FALSE(gen->IsRunning());
  EXPECT_FALSE(logger->IsOpen());
  EXPECT_EQ(gen->SampleRate(), 8000);
  EXPECT_EQ(logger->Ceiling(), 8 * 256 * 8);
}

// A gauge demo loaded through Pinlace_LoadGraph in dmExecute on a master
// clock the test steps, with a listener of its own on the block meter's
// maximum beside the gauge.
struct TGaugeDemoRun {
  Ref<TManualTimeSource> Time{TManualTimeSource::Create()};
  struct TRestore {
    TRestore(const Ref<TManualTimeSource>& ATime) { TSMediaMasterClock::SetTimeSource(Ref<ITimeSource>(ATime)); }
    ~TRestore() {
      ProcessMainThreadExecuteQueueAll();
      TSMediaMasterClock::SetTimeSource(nullptr);
    }
  } Restore{Time};
  std::unique_ptr<TComponent, void (*)(TComponent*)> Root{TDataModule::Create(nullptr), [](TComponent* c) { c->Free(); }};
  Ref<IRZEDesignerInterface> Designer;
  Ref<IRZEGraphModel> Graph;
  TWYMinMax* Meter = nullptr;
  std::mutex Mutex;
  std::vector<double> Sent;
  Ref<TRZRealAndRangedSinkPin> Listener;

  bool Load(const String& AFile, bool AMeter = true) {
    Root->SetName("Host");
    Designer = Ref<IRZEDesignerInterface>::Attach(Pinlace_CreateEditorDesigner(Root.get()));
    Graph = Ref<IRZEGraphModel>::Attach(Pinlace_CreateGraph(Designer.Get()));
    if (!Pinlace_LoadGraph((String(KV_DEMOS) + "/" + AFile).c_str(), Designer.Get(), Graph.Get(), dmExecute))
      return false;
    if (!AMeter) return true;
    Meter = Get<TWYMinMax>("MinMax1");
    if (!Meter) return false;
    Listener = Ref<TRZRealAndRangedSinkPin>(TRZRealAndRangedSinkPin::Create(
        nullptr, nullptr, [this](TRZBasicPin*, double AValue, double, double, bool, bool) {
          std::lock_guard guard(Mutex);
          Sent.push_back(AValue);
        }));
    return Meter->MaxOutputPin()->Connect(Listener.Get());
  }
  template <class T> T* Get(const String& AName) {
    TComponent* c = nullptr;
    return Graph->GetHostsideComponentByName(AName, c) ? dynamic_cast<T*>(c) : nullptr;
  }
  // Steps the clock a block at a time until the meter has sent ACount values
  // and AShown answers the last of them (bounded: a failure, never a hang).
  bool StepUntil(size_t ACount, const std::function<double()>& AShown) {
    for (int32_t block = 0; block < 100; ++block) {
      for (int32_t ms = 0; ms < 100; ++ms) Time->AdvanceMs(1);
      const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
      while (std::chrono::steady_clock::now() < settle) {
        ProcessMainThreadExecuteQueueAll();
        std::lock_guard guard(Mutex);
        if (Sent.size() >= ACount && AShown() == Sent.back()) return true;
        std::this_thread::yield();
      }
    }
    return false;
  }
  ~TGaugeDemoRun() {
    if (Listener) Listener->Disconnect();
  }
};

// The angular gauge demo: each block of the sine reaches the meter, and the
// gauge shows the meter's maximum.
TEST_F(DemoDiagrams, TheGaugeDemoFollowsTheMetersMaximumOnTheMasterClock) {
  TGaugeDemoRun run;
  ASSERT_TRUE(run.Load("AngularGauge.rzx"));
  auto* gauge = run.Get<TKRAngularGauge>("AngularGauge1");
  ASSERT_TRUE(gauge);
  ASSERT_EQ(gauge->Elements()->Count(), 1);
  EXPECT_NE(dynamic_cast<TKRExternalGaugeControlHandElement*>(gauge->Elements()->GetItem(0)->GetComponentInstance()),
            nullptr) << "the hand came with the gauge";
  EXPECT_TRUE(run.Meter->MaxOutputPin()->IsConnectedTo(gauge->InputPin()));
  for (size_t n = 1; n <= 5; ++n) ASSERT_TRUE(run.StepUntil(n, [&] { return gauge->Value(); })) << n;
  std::lock_guard guard(run.Mutex);
  // A 2 Hz sine of 40 around 50 in blocks of 0.1 s: the maxima differ and stay within 10 to 90.
  EXPECT_GT(*std::max_element(run.Sent.begin(), run.Sent.end()) - *std::min_element(run.Sent.begin(), run.Sent.end()), 5);
  for (double v : run.Sent) EXPECT_TRUE(v >= 10 - 1e-9 && v <= 90 + 1e-9) << v;
}

// The displays demo: block after block, the spectrum display's bars are the
// values of the power spectrum's last buffer; the matrix holds its text layer.
TEST_F(DemoDiagrams, TheDisplaysDemoShowsEachSpectrumOnTheBars) {
  TGaugeDemoRun run;
  ASSERT_TRUE(run.Load("Displays.rzx", false));
  auto* power = run.Get<TWYPowerSpectrum>("PowerSpectrum1");
  auto* spectrum = run.Get<TKRSpectrumDisplay>("SpectrumDisplay1");
  auto* matrix = run.Get<TKRMatrixDisplay>("MatrixDisplay1");
  ASSERT_TRUE(power && spectrum && matrix);
  ASSERT_EQ(matrix->Layers()->Count(), 1);
  auto* text = dynamic_cast<TKRTextMatrixLayer*>(matrix->Layers()->GetItem(0)->GetComponentInstance());
  ASSERT_TRUE(text);
  EXPECT_EQ(text->Text(), "Pinlace");
  std::mutex mutex;
  std::vector<std::vector<double>> buffers;
  Ref<TWYRZRealRangedSinkPin> listener(TWYRZRealRangedSinkPin::Create(
      nullptr, nullptr,
      [&](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&, const Ref<IRZNotifyOperation>& AOperation,
          TRZNotifyState) -> TRZNotifyResult {
        if (auto* supplied = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) {
          Ref<IWYRealBuffer> buffer(TWYRealBuffer::CreateUniversal(supplied->Value));
          std::lock_guard guard(mutex);
          buffers.emplace_back(buffer->Read(), buffer->Read() + buffer->GetSize());
        }
        return false;
      }));
  ASSERT_TRUE(power->OutputPin()->Connect(listener.Get()));
  size_t shown = 0;
  std::vector<std::vector<double>> seen;
  for (int32_t block = 0; block < 200 && shown < 4; ++block) {
    for (int32_t ms = 0; ms < 1024; ms += 4) run.Time->AdvanceMs(4);
    const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < settle) {
      ProcessMainThreadExecuteQueueAll();
      std::lock_guard guard(mutex);
      if (buffers.size() > shown && spectrum->BarValues() == buffers.back()) {
        seen.push_back(buffers.back());
        shown = buffers.size();
        break;
      }
      std::this_thread::yield();
    }
  }
  listener->Disconnect();
  ASSERT_GE(seen.size(), 3u) << "the bars followed " << seen.size() << " buffers";
  EXPECT_EQ(spectrum->BarCount(), seen.back().size()) << "one bar per value";
  EXPECT_NE(seen.front(), seen.back()) << "the tone's spectra differ from block to block";
}

// The waterfall demo in dmExecute on the stepped master clock: rows arrive
// in both channels' stores (the spectrum's half-length rows, the noise's
// rows), and the cursor's X output carries the spectrum row under it to the
// logger's file.
TEST_F(DemoDiagrams, TheWaterfallDemoGathersRowsInBothChannels) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(Folder);  // the logger's relative file lands here
  struct TBack {
    std::filesystem::path Path;
    ~TBack() { std::filesystem::current_path(Path); }
  } back{before};
  TGaugeDemoRun run;
  ASSERT_TRUE(run.Load("Waterfall.rzx", false));
  auto* plot = run.Get<THKMultiWaterfall>("MultiWaterfall1");
  ASSERT_TRUE(plot && run.Get<TWYLogger>("Logger1"));
  ASSERT_EQ(plot->Channels()->Count(), 2);
  ASSERT_EQ(plot->Cursors()->Count(), 1);
  THKMultiWaterfallChannel* spectrum = plot->Channels()->GetItem(0);
  THKMultiWaterfallChannel* noise = plot->Channels()->GetItem(1);
  EXPECT_TRUE(spectrum->InputPin()->IsConnected() && noise->InputPin()->IsConnected());
  const std::filesystem::path logged = Folder / "Waterfall.bin";
  const auto rows = [&] { return std::min(spectrum->Store().DrawCount(), noise->Store().DrawCount()); };
  const auto loggedSize = [&] {
    std::error_code error;
    const auto size = std::filesystem::file_size(logged, error);
    return error ? uintmax_t(0) : size;
  };
  // The transform takes 4096 samples a spectrum: each step of the clock is
  // 4.096 s, then the main thread is pumped until the spectrum's row (or the
  // logger's bytes) arrived, at most 5 s a step.
  for (int32_t step = 0; step < 40 && (rows() < 8 || loggedSize() == 0); ++step) {
    const uintmax_t before = spectrum->Store().DrawCount() + loggedSize();
    for (int32_t ms = 0; ms < 4096; ms += 4) run.Time->AdvanceMs(4);
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
      ProcessMainThreadExecuteQueueAll();
      plot->RefreshView();
      std::this_thread::yield();
    } while (spectrum->Store().DrawCount() + loggedSize() == before && std::chrono::steady_clock::now() < bound);
  }
  ASSERT_GE(rows(), 8u) << "spectrum rows " << spectrum->Store().DrawCount() << ", noise rows "
                         << noise->Store().DrawCount();
  const std::vector<Ref<IWYRealBuffer>> noiseRows = noise->GetData(), spectrumRows = spectrum->GetData();
  ASSERT_FALSE(noiseRows.empty() || spectrumRows.empty());
  EXPECT_EQ(noiseRows.back()->GetSize(), 128u);
  for (uint32_t i = 0; i < noiseRows.back()->GetSize(); ++i)
    EXPECT_TRUE(noiseRows.back()->Read()[i] >= 0 && noiseRows.back()->Read()[i] <= 1);
  ASSERT_TRUE(std::filesystem::exists(logged));
  EXPECT_GT(std::filesystem::file_size(logged), 0u) << "the cursor's row reached the logger";
  EXPECT_EQ(std::filesystem::file_size(logged) % (spectrumRows.back()->GetSize() * sizeof(double)), 0u)
      << "whole spectrum rows";
}

// The clock panel demo in dmExecute: the hand came with its clock, and the
// second clock shows its Value, 10:10, with its timer off.
TEST_F(DemoDiagrams, TheClockPanelDemoShowsTheValueClocksTime) {
  TGaugeDemoRun run;
  run.Root->SetName("Host");
  run.Designer = Ref<IRZEDesignerInterface>::Attach(Pinlace_CreateEditorDesigner(run.Root.get()));
  run.Graph = Ref<IRZEGraphModel>::Attach(Pinlace_CreateGraph(run.Designer.Get()));
  ASSERT_TRUE(Pinlace_LoadGraph((String(KV_DEMOS) + "/ClockPanel.rzx").c_str(), run.Designer.Get(), run.Graph.Get(),
                                dmExecute));
  auto* clock = run.Get<TKRAnalogClock>("AnalogClock1");
  auto* fixed = run.Get<TKRAnalogClock>("AnalogClock2");
  ASSERT_TRUE(clock && fixed && run.Get<TKRGlassPanel>("GlassPanel1"));
  ASSERT_EQ(clock->Elements()->Count(), 1);
  EXPECT_NE(dynamic_cast<TKRExternalClockHandElement*>(clock->Elements()->GetItem(0)->GetComponentInstance()), nullptr);
  EXPECT_TRUE(clock->GetIsCurrentTime());
  EXPECT_EQ(fixed->TimeSource(), tsValue);
  EXPECT_FALSE(fixed->TimerEnabled());
  uint16_t h, m, s, ms;
  DecodeTime(fixed->GetCurrentValue(), h, m, s, ms);
  EXPECT_EQ(h * 100 + m, 1010);
  EXPECT_NEAR(fixed->Hands()->Minutes()->GetTargetAngle(), 330, 1e-3);
  EXPECT_NEAR(fixed->Hands()->Hours()->GetTargetAngle(), 215, 1e-3);
}

// The instruments demo: the readout, the thermometer, the level LED and the
// progress bar each show the meter's maximum; the segment clock is wired to
// nothing and shows the system time.
TEST_F(DemoDiagrams, TheInstrumentsDemoFollowsTheMetersMaximum) {
  TGaugeDemoRun run;
  ASSERT_TRUE(run.Load("Instruments.rzx"));
  auto* readout = run.Get<TKRSegmentGauge>("SegmentGauge1");
  auto* thermometer = run.Get<TKRThermometer>("Thermometer1");
  auto* led = run.Get<TKRLevelLed>("LevelLed1");
  auto* bar = run.Get<TKRProgressBar>("ProgressBar1");
  auto* clock = run.Get<TKRSegmentClock>("SegmentClock1");
  ASSERT_TRUE(readout && thermometer && led && bar && clock);
  EXPECT_TRUE(clock->GetIsCurrentTime());
  for (size_t n = 1; n <= 4; ++n)
    ASSERT_TRUE(run.StepUntil(n, [&] {
      const double v = readout->Value();
      return thermometer->Value() == v && led->Value() == v && bar->Value() == v ? v : -1;
    })) << n;
  std::lock_guard guard(run.Mutex);
  EXPECT_GT(*std::max_element(run.Sent.begin(), run.Sent.end()) - *std::min_element(run.Sent.begin(), run.Sent.end()), 5);
}

// The linear gauge demo: the gauge shows the meter's maximum, and a value the
// user gives the gauge's hand reaches the second gauge through its state pin.
TEST_F(DemoDiagrams, TheLinearGaugeDemoFollowsTheMeterAndItsHandDrivesTheSecond) {
  TGaugeDemoRun run;
  ASSERT_TRUE(run.Load("LinearGauge.rzx"));
  auto* gauge = run.Get<TKRLinearGauge>("LinearGauge1");
  auto* second = run.Get<TKRLinearGauge>("LinearGauge2");
  ASSERT_TRUE(gauge && second);
  ASSERT_EQ(gauge->Elements()->Count(), 1);
  auto* hand =
      dynamic_cast<TKRExternalLinearGaugeControlHandElement*>(gauge->Elements()->GetItem(0)->GetComponentInstance());
  ASSERT_NE(hand, nullptr) << "the hand came with the gauge";
  EXPECT_TRUE(run.Meter->MaxOutputPin()->IsConnectedTo(gauge->InputPin()));
  EXPECT_TRUE(hand->StatePin()->IsConnectedTo(second->InputPin()));
  for (size_t n = 1; n <= 3; ++n) ASSERT_TRUE(run.StepUntil(n, [&] { return gauge->Value(); })) << n;
  {
    std::lock_guard guard(run.Mutex);
    for (double v : run.Sent) EXPECT_TRUE(v >= 10 - 1e-9 && v <= 90 + 1e-9) << v;
  }
  // The user's value on the hand, on to the second gauge (bounded wait).
  hand->SetValue(70);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (second->Value() != 70 && std::chrono::steady_clock::now() < until) {
    ProcessMainThreadExecuteQueueAll();
    std::this_thread::yield();
  }
  EXPECT_EQ(second->Value(), 70);
}

// The controls demo run: a text set on the text box shows on the label once
// the main-thread queue is drained.
TEST_F(DemoDiagrams, TheControlsDemoShowsTheTextBoxOnTheLabel) {
  std::unique_ptr<TComponent, void (*)(TComponent*)> root(TDataModule::Create(nullptr), [](TComponent* c) { c->Free(); });
  root->SetName("Host");
  Ref<IRZEDesignerInterface> designer = Ref<IRZEDesignerInterface>::Attach(Pinlace_CreateEditorDesigner(root.get()));
  Ref<IRZEGraphModel> graph = Ref<IRZEGraphModel>::Attach(Pinlace_CreateGraph(designer.Get()));
  ASSERT_TRUE(Pinlace_LoadGraph((String(KV_DEMOS) + "/Controls.rzx").c_str(), designer.Get(), graph.Get(), dmExecute));
  TComponent *b = nullptr, *l = nullptr, *s = nullptr, *w = nullptr;
  ASSERT_TRUE(graph->GetHostsideComponentByName("TextBox1", b));
  ASSERT_TRUE(graph->GetHostsideComponentByName("Label1", l));
  ASSERT_TRUE(graph->GetHostsideComponentByName("Slider1", s));
  ASSERT_TRUE(graph->GetHostsideComponentByName("HSVWheel1", w));
  auto* box = dynamic_cast<TJQTextBox*>(b);
  auto* label = dynamic_cast<TJQLabel*>(l);
  auto* slider = dynamic_cast<TJQSlider*>(s);
  auto* wheel = dynamic_cast<TMZHSVWheel*>(w);
  ASSERT_TRUE(box && label && slider && wheel);
  box->SetText("Hello");
  EXPECT_NE(label->Caption(), "Hello") << "set on the main thread's turn";
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(label->Caption(), "Hello");
  slider->SetValue(25);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_FLOAT_EQ(wheel->Hue(), 0.25f) << "a quarter of the slider's range";
  ProcessMainThreadExecuteQueueAll();
}

// Collects the values an external output shows.
class TValues : public TInterfacedObject, public IRZLExternalCallback {
  KV_CLASS_INLINE(TValues, TInterfacedObject, IRZLExternalCallback)
public:
  TRZNotifyResult ExternalCallback(TRZBasicPin*, const TGUID*, const Ref<IRZNotifyOperation>& AOperation,
                                   TRZNotifyState) override {
    if (auto* value = RZOperationAs<TRZTypedSuppliedOperation<double>>(AOperation)) {
      std::lock_guard guard(Mutex);
      Seen.push_back(value->Value);
    }
    return false;
  }
  std::vector<double> Snapshot() {
    std::lock_guard guard(Mutex);
    return Seen;
  }
  std::mutex Mutex;
  std::vector<double> Seen;
};

// The classifier demo run headless: the 50 held-out vectors pushed in from
// outside come out as the labels OpenCV's normal Bayes classifier gives them.
TEST_F(DemoDiagrams, TheClassifierRunsHeadlessAndGivesOpenCvsLabels) {
  const TIris iris = LoadIris();
  ASSERT_EQ(iris.Test.size(), 50u);
  cv::Mat samples(100, 4, CV_32F), responses(100, 1, CV_32S), tests(50, 4, CV_32F), predicted;
  for (int32_t i = 0; i < 100; ++i) {
    for (int32_t j = 0; j < 4; ++j) samples.at<float>(i, j) = float(iris.Train[size_t(i)][size_t(j)]);
    responses.at<int32_t>(i) = int32_t(iris.TrainLabels[size_t(i)]);
  }
  for (int32_t i = 0; i < 50; ++i)
    for (int32_t j = 0; j < 4; ++j) tests.at<float>(i, j) = float(iris.Test[size_t(i)][size_t(j)]);
  cv::Ptr<cv::ml::NormalBayesClassifier> opencv = cv::ml::NormalBayesClassifier::create();
  opencv->train(samples, cv::ml::ROW_SAMPLE, responses);
  opencv->predict(tests, predicted);

  // What the classifier learned is stored after its published members.
  const String file = String(KV_DEMOS) + "/NaiveBayesIris.rzx";
  EXPECT_EQ(std::system(("jq -e '[.. | objects | .TKRNaiveBayes? // empty | keys_unsorted | last] == "
                         "[\"TrainedData\"]' '" + file + "' > /dev/null")
                            .c_str()),
            0);
  std::unique_ptr<TComponent, void (*)(TComponent*)> root(TDataModule::Create(nullptr), [](TComponent* c) { c->Free(); });
  root->SetName("Host");
  Ref<IRZEDesignerInterface> designer = Ref<IRZEDesignerInterface>::Attach(Pinlace_CreateEditorDesigner(root.get()));
  Ref<IRZEGraphModel> graph = Ref<IRZEGraphModel>::Attach(Pinlace_CreateGraph(designer.Get()));
  ASSERT_TRUE(
      Pinlace_LoadGraph((String(KV_DEMOS) + "/NaiveBayesIris.rzx").c_str(), designer.Get(), graph.Get(), dmExecute));
  TComponent *i = nullptr, *n = nullptr, *o = nullptr;
  ASSERT_TRUE(graph->GetHostsideComponentByName("ExternalRealInput1", i));
  ASSERT_TRUE(graph->GetHostsideComponentByName("NaiveBayes1", n));
  ASSERT_TRUE(graph->GetHostsideComponentByName("ExternalRealValueOutput1", o));
  auto* in = dynamic_cast<TWYExternalRealInput*>(i);
  auto* nb = dynamic_cast<TKRNaiveBayes*>(n);
  auto* out = dynamic_cast<TWYExternalRealValueOutput*>(o);
  ASSERT_TRUE(in && nb && out);
  EXPECT_TRUE(nb->HasTraining()) << "the training came with the diagram";
  Ref<TValues> values(TValues::Create());
  out->AddExternalCallback(Ref<IRZLExternalCallback>(values.Get()));
  for (const auto& row : iris.Test)
    in->PerformCallback(nullptr, nullptr, nullptr,
                        TRZSuppliedBufferOperation::Create(
                            Ref<IWYData>(Ref<IWYRealBuffer>(TWYRealBuffer::CreateData(row.data(), 4)))),
                        TRZNotifyState{});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (values->Snapshot().size() < 50 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  const std::vector<double> seen = values->Snapshot();
  ASSERT_EQ(seen.size(), 50u) << "every held-out vector is classified";
  for (size_t k = 0; k < 50; ++k) EXPECT_EQ(seen[k], double(predicted.at<int32_t>(int32_t(k)))) << k;
  out->RemoveExternalCallback(Ref<IRZLExternalCallback>(values.Get()));
}

// The held-out classes of a diagram file run headless (dmExecute), as the
// output gives them; empty when the network holds no training.
std::vector<double> HeadlessNetworkClasses(const String& AFile, const TIris& AIris, bool& ATrained) {
  std::unique_ptr<TComponent, void (*)(TComponent*)> root(TDataModule::Create(nullptr), [](TComponent* c) { c->Free(); });
  root->SetName("Host");
  Ref<IRZEDesignerInterface> designer = Ref<IRZEDesignerInterface>::Attach(Pinlace_CreateEditorDesigner(root.get()));
  Ref<IRZEGraphModel> graph = Ref<IRZEGraphModel>::Attach(Pinlace_CreateGraph(designer.Get()));
  ATrained = false;
  EXPECT_TRUE(Pinlace_LoadGraph(AFile.c_str(), designer.Get(), graph.Get(), dmExecute));
  TComponent *i = nullptr, *n = nullptr, *o = nullptr;
  if (!graph->GetHostsideComponentByName("ExternalRealInput1", i) ||
      !graph->GetHostsideComponentByName("NeuralNetwork1", n) ||
      !graph->GetHostsideComponentByName("ExternalRealValueOutput1", o)) {
    ADD_FAILURE() << "the demo's components";
    return {};
  }
  auto* in = dynamic_cast<TWYExternalRealInput*>(i);
  auto* net = dynamic_cast<TKRNeuralNetwork*>(n);
  auto* out = dynamic_cast<TWYExternalRealValueOutput*>(o);
  if (!in || !net || !out) {
    ADD_FAILURE() << "the demo's component classes";
    return {};
  }
  ATrained = net->HasTraining();
  Ref<TValues> values(TValues::Create());
  out->AddExternalCallback(Ref<IRZLExternalCallback>(values.Get()));
  for (const auto& row : AIris.Test)
    in->PerformCallback(nullptr, nullptr, nullptr,
                        TRZSuppliedBufferOperation::Create(
                            Ref<IWYData>(Ref<IWYRealBuffer>(TWYRealBuffer::CreateData(row.data(), 4)))),
                        TRZNotifyState{});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (values->Snapshot().size() < AIris.Test.size() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  out->RemoveExternalCallback(Ref<IRZLExternalCallback>(values.Get()));
  return values->Snapshot();
}

// The perceptron demo run headless gives the held-out classes the network
// gave before it was saved. The training must be applied after the sizes and
// layers (applied before them, a change of the structure would draw the
// neurons anew): the file keeps it last, and a file that lists it first is
// still read with it last.
TEST_F(DemoDiagrams, TheNeuralNetworkDemoRunsHeadlessAndGivesTheClassesItGaveBeforeSaving) {
  const TIris iris = LoadIris();
  ASSERT_EQ(iris.Test.size(), 50u);
  const String saved = (Folder / "NeuralNetworkIris.rzx").string();
  std::vector<double> before;
  {
    TDemoUnit unit;
    for (const TDemo& demo : Demos)
      if (String(demo.File) == "NeuralNetworkIris.rzx") demo.Build(unit);
    auto* net = dynamic_cast<TKRNeuralNetwork*>(unit.Root->FindComponent("NeuralNetwork1"));
    ASSERT_NE(net, nullptr);
    for (const auto& row : iris.Test) {
      Ref<IWYRealBuffer> result;
      int32_t cls = -1;
      ASSERT_TRUE(net->IntPredict(Ref<IWYRealBuffer>(TWYRealBuffer::CreateData(row.data(), 4)), false, result, cls));
      before.push_back(cls);
    }
    ASSERT_TRUE(unit.Files()->Save(DemoProduct, saved)) << unit.Errors;
  }
  const String committed = String(KV_DEMOS) + "/NeuralNetworkIris.rzx";
  for (const String& file : {saved, committed}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(std::system(("jq -e '[.. | objects | .TKRNeuralNetwork? // empty | keys_unsorted | last] == "
                           "[\"TrainedData\"]' '" + file + "' > /dev/null")
                              .c_str()),
              0);
    bool trained = false;
    EXPECT_EQ(HeadlessNetworkClasses(file, iris, trained), before);
    EXPECT_TRUE(trained);
  }
  // The training listed first.
  const String reordered = (Folder / "Reordered.rzx").string();
  ASSERT_EQ(std::system(("jq '(.. | objects | select(has(\"TKRNeuralNetwork\")) | .TKRNeuralNetwork) |= "
                         "({TrainedData} + del(.TrainedData))' '" + committed + "' > '" + reordered + "'")
                            .c_str()),
            0);
  ASSERT_EQ(std::system(("jq -e '[.. | objects | .TKRNeuralNetwork? // empty | keys_unsorted | first] == "
                         "[\"TrainedData\"]' '" + reordered + "' > /dev/null")
                            .c_str()),
            0);
  bool trained = false;
  EXPECT_EQ(HeadlessNetworkClasses(reordered, iris, trained), before);
  EXPECT_TRUE(trained);
}

// The k-nearest-neighbours demo run headless: the 50 held-out vectors come
// out as the classes scikit-learn's brute-force search gives them wherever no
// tie decides.
TEST_F(DemoDiagrams, TheNeighboursDemoRunsHeadlessAndGivesScikitLearnsClasses) {
  const TIris iris = LoadIris();
  ASSERT_EQ(iris.Test.size(), 50u);
  std::vector<std::pair<double, bool>> expected;
  {
    FILE* pipe = popen("/usr/bin/python3 " KV_FIXTURES "/knn_iris_reference.py", "r");
    ASSERT_NE(pipe, nullptr);
    for (int label = 0, tie = 0; std::fscanf(pipe, "%d %d", &label, &tie) == 2;) expected.emplace_back(label, tie != 0);
    ASSERT_EQ(pclose(pipe), 0);
  }
  ASSERT_EQ(expected.size(), 50u);

  const String file = String(KV_DEMOS) + "/KnnIris.rzx";
  EXPECT_EQ(std::system(("jq -e '[.. | objects | .TKRKNearestNeighbor? // empty | (keys_unsorted | last), .K] == "
                         "[\"TrainedData\", 5]' '" + file + "' > /dev/null")
                            .c_str()),
            0);
  std::unique_ptr<TComponent, void (*)(TComponent*)> root(TDataModule::Create(nullptr), [](TComponent* c) { c->Free(); });
  root->SetName("Host");
  Ref<IRZEDesignerInterface> designer = Ref<IRZEDesignerInterface>::Attach(Pinlace_CreateEditorDesigner(root.get()));
  Ref<IRZEGraphModel> graph = Ref<IRZEGraphModel>::Attach(Pinlace_CreateGraph(designer.Get()));
  ASSERT_TRUE(Pinlace_LoadGraph(file.c_str(), designer.Get(), graph.Get(), dmExecute));
  TComponent *i = nullptr, *n = nullptr, *o = nullptr;
  ASSERT_TRUE(graph->GetHostsideComponentByName("ExternalRealInput1", i));
  ASSERT_TRUE(graph->GetHostsideComponentByName("KNearestNeighbor1", n));
  ASSERT_TRUE(graph->GetHostsideComponentByName("ExternalRealValueOutput1", o));
  auto* in = dynamic_cast<TWYExternalRealInput*>(i);
  auto* knn = dynamic_cast<TKRKNearestNeighbor*>(n);
  auto* out = dynamic_cast<TWYExternalRealValueOutput*>(o);
  ASSERT_TRUE(in && knn && out);
  EXPECT_EQ(knn->Neurons()->Count(), 100) << "the training came with the diagram";
  EXPECT_EQ(knn->K(), 5);
  EXPECT_EQ(knn->DistanceFunction(), ntL2Norm);
  Ref<TValues> values(TValues::Create());
  out->AddExternalCallback(Ref<IRZLExternalCallback>(values.Get()));
  for (const auto& row : iris.Test)
    in->PerformCallback(nullptr, nullptr, nullptr,
                        TRZSuppliedBufferOperation::Create(
                            Ref<IWYData>(Ref<IWYRealBuffer>(TWYRealBuffer::CreateData(row.data(), 4)))),
                        TRZNotifyState{});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (values->Snapshot().size() < 50 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  const std::vector<double> seen = values->Snapshot();
  ASSERT_EQ(seen.size(), 50u) << "every held-out vector is classified";
  int32_t compared = 0;
  for (size_t k = 0; k < 50; ++k)
    if (!expected[k].second) {
      ++compared;
      EXPECT_EQ(seen[k], expected[k].first) << k;
    }
  EXPECT_GE(compared, 40);
  out->RemoveExternalCallback(Ref<IRZLExternalCallback>(values.Get()));
}

// The OpenCL demo run headless: the host feeds the training vectors and
// classes in, trains through the training-data component, and the 50
// held-out vectors classified on PoCL come out as scikit-learn's brute-force
// search gives them wherever no tie decides.
TEST_F(DemoDiagrams, TheOpenClNeighboursDemoTrainsFromOutsideAndGivesScikitLearnsClasses) {
  if (TOpenCL::GetPlatforms().empty()) GTEST_SKIP() << "no OpenCL platform (./pinlace setup installs PoCL)";
  const TIris iris = LoadIris();
  std::vector<std::pair<double, bool>> expected;
  {
    FILE* pipe = popen("/usr/bin/python3 " KV_FIXTURES "/knn_iris_reference.py", "r");
    ASSERT_NE(pipe, nullptr);
    for (int label = 0, tie = 0; std::fscanf(pipe, "%d %d", &label, &tie) == 2;) expected.emplace_back(label, tie != 0);
    ASSERT_EQ(pclose(pipe), 0);
  }
  ASSERT_EQ(expected.size(), 50u);
  const String file = String(KV_DEMOS) + "/KnnOpenCL.rzx";
  std::unique_ptr<TComponent, void (*)(TComponent*)> root(TDataModule::Create(nullptr), [](TComponent* c) { c->Free(); });
  root->SetName("Host");
  Ref<IRZEDesignerInterface> designer = Ref<IRZEDesignerInterface>::Attach(Pinlace_CreateEditorDesigner(root.get()));
  Ref<IRZEGraphModel> graph = Ref<IRZEGraphModel>::Attach(Pinlace_CreateGraph(designer.Get()));
  ASSERT_TRUE(Pinlace_LoadGraph(file.c_str(), designer.Get(), graph.Get(), dmExecute));
  TComponent *f = nullptr, *r = nullptr, *s = nullptr, *d = nullptr, *n = nullptr, *o = nullptr;
  ASSERT_TRUE(graph->GetHostsideComponentByName("ExternalRealInput1", f));
  ASSERT_TRUE(graph->GetHostsideComponentByName("ExternalRealValueInput1", r));
  ASSERT_TRUE(graph->GetHostsideComponentByName("ExternalRealInput2", s));
  ASSERT_TRUE(graph->GetHostsideComponentByName("TrainingData1", d));
  ASSERT_TRUE(graph->GetHostsideComponentByName("KNearestNeighbor1", n));
  ASSERT_TRUE(graph->GetHostsideComponentByName("ExternalRealValueOutput1", o));
  auto* data = dynamic_cast<TKRTrainingData*>(d);
  auto* knn = dynamic_cast<TKRKNearestNeighbor*>(n);
  auto* out = dynamic_cast<TWYExternalRealValueOutput*>(o);
  ASSERT_TRUE(data && knn && out);
  auto vector = [](const std::vector<double>& ARow) {
    return TRZSuppliedBufferOperation::Create(
        Ref<IWYData>(Ref<IWYRealBuffer>(TWYRealBuffer::CreateData(ARow.data(), uint32_t(ARow.size())))));
  };
  // A value input passes changes only: the classes go in turn (0, 1, 2, 0, ...),
  // each sample of a class after the one before it.
  std::vector<size_t> order;
  for (size_t k = 0; order.size() < iris.Train.size(); ++k)
    for (double c : {0.0, 1.0, 2.0}) {
      size_t seen = 0;
      for (size_t i = 0; i < iris.Train.size(); ++i)
        if (iris.TrainLabels[i] == c && seen++ == k) order.push_back(i);
    }
  ASSERT_EQ(order.size(), iris.Train.size());
  for (size_t i : order) {
    dynamic_cast<TRZSBasicExternalInput*>(f)->PerformCallback(nullptr, nullptr, nullptr, vector(iris.Train[i]), {});
    dynamic_cast<TRZSBasicExternalInput*>(r)->PerformCallback(
        nullptr, nullptr, nullptr, TRZTypedSuppliedOperation<double>::Create(iris.TrainLabels[i]), {});
  }
  EXPECT_TRUE(data->FeaturesInputPin()->IsConnected()) << "the converter link came with the diagram";
  // The inputs hand their values on through the main thread's queue.
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       (data->FeatureCount() < 100 || data->Responses().size() < 100) && std::chrono::steady_clock::now() < until;) {
    ProcessMainThreadExecuteQueueAll();
    std::this_thread::yield();
  }
  EXPECT_EQ(data->Responses().size(), 100u);
  ASSERT_EQ(data->FeatureCount(), 100);
  data->Train(false);
  EXPECT_EQ(knn->Neurons()->Count(), 100);
  EXPECT_TRUE(knn->SearchesOnDevice()) << "the GPU engine gave a context";
  Ref<TValues> values(TValues::Create());
  out->AddExternalCallback(Ref<IRZLExternalCallback>(values.Get()));
  for (const auto& row : iris.Test)
    dynamic_cast<TRZSBasicExternalInput*>(s)->PerformCallback(nullptr, nullptr, nullptr, vector(row), {});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (values->Snapshot().size() < 50 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  const std::vector<double> seen = values->Snapshot();
  ASSERT_EQ(seen.size(), 50u) << "every held-out vector is classified";
  int32_t compared = 0;
  for (size_t k = 0; k < 50; ++k)
    if (!expected[k].second) {
      ++compared;
      EXPECT_EQ(seen[k], expected[k].first) << k;
    }
  EXPECT_GE(compared, 40);
  out->RemoveExternalCallback(Ref<IRZLExternalCallback>(values.Get()));
}

// The serial demo run headless on a real pty: values pushed in from outside
// leave as packets that Python's struct module reads back, and a packet
// pyserial writes comes out of the external outputs.
class TAnyValues : public TInterfacedObject, public IRZLExternalCallback {
  KV_CLASS_INLINE(TAnyValues, TInterfacedObject, IRZLExternalCallback)
public:
  TRZNotifyResult ExternalCallback(TRZBasicPin*, const TGUID*, const Ref<IRZNotifyOperation>& AOperation,
                                   TRZNotifyState) override {
    std::lock_guard guard(Mutex);
    if (auto* d = RZOperationAs<TRZTypedSuppliedOperation<double>>(AOperation)) Seen.push_back(d->Value);
    if (auto* i = RZOperationAs<TRZTypedSuppliedOperation<int32_t>>(AOperation)) Seen.push_back(i->Value);
    if (auto* t = RZOperationAs<TRZTypedSuppliedOperation<String>>(AOperation)) Texts.push_back(t->Value);
    return false;
  }
  std::vector<double> Snapshot() {
    std::lock_guard guard(Mutex);
    return Seen;
  }
  std::vector<String> TextSnapshot() {
    std::lock_guard guard(Mutex);
    return Texts;
  }
  std::mutex Mutex;
  std::vector<double> Seen;
  std::vector<String> Texts;
};

TEST_F(DemoDiagrams, TheSerialDemoRunsOnARealPty) {
  LinkoraTest::TPtyPair pty;
  ASSERT_TRUE(pty.Ready()) << "socat did not make a pty pair";
  const String copy = (Folder / "SerialPackets.rzx").string();
  ASSERT_EQ(std::system(("jq '(.. | objects | select(has(\"Port\")) | .Port) |= \"" + pty.Near.substr(5) + "\"' '" +
                         String(KV_DEMOS) + "/SerialPackets.rzx' > '" + copy + "'")
                            .c_str()),
            0);
  std::unique_ptr<TComponent, void (*)(TComponent*)> root(TDataModule::Create(nullptr), [](TComponent* c) { c->Free(); });
  root->SetName("Host");
  Ref<IRZEDesignerInterface> designer = Ref<IRZEDesignerInterface>::Attach(Pinlace_CreateEditorDesigner(root.get()));
  Ref<IRZEGraphModel> graph = Ref<IRZEGraphModel>::Attach(Pinlace_CreateGraph(designer.Get()));
  ASSERT_TRUE(Pinlace_LoadGraph(copy.c_str(), designer.Get(), graph.Get(), dmExecute));
  TComponent *ii = nullptr, *ri = nullptr, *io = nullptr, *ro = nullptr, *pc = nullptr;
  ASSERT_TRUE(graph->GetHostsideComponentByName("ExternalIntegerValueInput1", ii));
  ASSERT_TRUE(graph->GetHostsideComponentByName("ExternalRealValueInput1", ri));
  ASSERT_TRUE(graph->GetHostsideComponentByName("ExternalIntegerValueOutput1", io));
  ASSERT_TRUE(graph->GetHostsideComponentByName("ExternalRealValueOutput1", ro));
  ASSERT_TRUE(graph->GetHostsideComponentByName("ComPort1", pc));
  auto* port = dynamic_cast<TMZComPort*>(pc);
  ASSERT_TRUE(port);
  ASSERT_TRUE(port->IsOpen()) << "the loaded port opened the pty";
  Ref<TAnyValues> values(TAnyValues::Create());
  dynamic_cast<TRZSBasicExternalOutput*>(io)->AddExternalCallback(Ref<IRZLExternalCallback>(values.Get()));
  dynamic_cast<TRZSBasicExternalOutput*>(ro)->AddExternalCallback(Ref<IRZLExternalCallback>(values.Get()));

  const std::string read = pty.PeerRead(4 + 4 + 8 + 1, [&] {
    dynamic_cast<TRZSBasicExternalInput*>(ii)->PerformCallback(nullptr, nullptr, nullptr,
                                                                TRZTypedSuppliedOperation<int32_t>::Create(-77), {});
    dynamic_cast<TRZSBasicExternalInput*>(ri)->PerformCallback(nullptr, nullptr, nullptr,
                                                                TRZTypedSuppliedOperation<double>::Create(2.5), {});
  });
  const std::string decoded = LinkoraTest::RunCommand("/usr/bin/python3 " KV_LINKORA_FIXTURES "/decode_packet.py aa55 id " + read);
  EXPECT_EQ(decoded, "checksum ok\n-77\n2.5\n") << read;

  pty.PeerWrite("aa55aa55" "2a000000" "000000000000f03f" "e5");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (values->Snapshot().size() < 2 && std::chrono::steady_clock::now() < deadline) {
    ProcessMainThreadExecuteQueueAll();
    std::this_thread::yield();
  }
  EXPECT_EQ(values->Snapshot(), (std::vector<double>{42, 1.0})) << "a packet from the far end comes out";
  dynamic_cast<TRZSBasicExternalOutput*>(io)->RemoveExternalCallback(Ref<IRZLExternalCallback>(values.Get()));
  dynamic_cast<TRZSBasicExternalOutput*>(ro)->RemoveExternalCallback(Ref<IRZLExternalCallback>(values.Get()));
  port->SetEnabled(false);
}

// The MQTT bridge run headless against mosquitto started here: a text pushed
// in from outside reaches mosquitto_sub on the write topic, and one
// mosquitto_pub sends on the read topic comes out of the external output.
TEST_F(DemoDiagrams, TheMqttBridgeCarriesTextsBothWaysThroughABroker) {
  MQTTTest::TBroker broker;
  ASSERT_TRUE(broker.Ready) << "mosquitto listens";
  const String copy = (Folder / "MqttBridge.rzx").string();
  ASSERT_EQ(std::system(("jq '(.. | objects | select(has(\"Port\")) | .Port) |= " + std::to_string(broker.Port) + "' '" +
                         String(KV_DEMOS) + "/MqttBridge.rzx' > '" + copy + "'")
                            .c_str()),
            0);
  std::unique_ptr<TComponent, void (*)(TComponent*)> root(TDataModule::Create(nullptr), [](TComponent* c) { c->Free(); });
  root->SetName("Host");
  Ref<IRZEDesignerInterface> designer = Ref<IRZEDesignerInterface>::Attach(Pinlace_CreateEditorDesigner(root.get()));
  Ref<IRZEGraphModel> graph = Ref<IRZEGraphModel>::Attach(Pinlace_CreateGraph(designer.Get()));
  ASSERT_TRUE(Pinlace_LoadGraph(copy.c_str(), designer.Get(), graph.Get(), dmExecute));
  TComponent *in = nullptr, *out = nullptr, *mc = nullptr;
  ASSERT_TRUE(graph->GetHostsideComponentByName("ExternalStringValueInput1", in));
  ASSERT_TRUE(graph->GetHostsideComponentByName("ExternalStringValueOutput1", out));
  ASSERT_TRUE(graph->GetHostsideComponentByName("MQTTClient1", mc));
  auto* client = dynamic_cast<TMZMQTTClient*>(mc);
  ASSERT_TRUE(client);
  const auto pump = [](const std::function<bool()>& APred) {
    return KVWaitUntil(APred, [] {
      ProcessMainThreadExecuteQueueAll();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
  };
  ASSERT_TRUE(pump([&] { return client->IsConnected(); })) << broker.LogText();
  ASSERT_TRUE(broker.Logged("pinlace/in (QoS")) << "subscribed to the read topic";
  Ref<TAnyValues> values(TAnyValues::Create());
  dynamic_cast<TRZSBasicExternalOutput*>(out)->AddExternalCallback(Ref<IRZLExternalCallback>(values.Get()));

  auto sub = std::async(std::launch::async, [&] {
    return MQTTTest::RunCommand("mosquitto_sub -h 127.0.0.1 -p " + std::to_string(broker.Port) +
                                " -t pinlace/out -C 1 -W 10");
  });
  ASSERT_TRUE(broker.Logged("pinlace/out (QoS"));
  dynamic_cast<TRZSBasicExternalInput*>(in)->PerformCallback(
      nullptr, nullptr, nullptr, TRZTypedSuppliedOperation<String>::Create(String("from the host")), {});
  EXPECT_EQ(sub.get(), "from the host\n");

  EXPECT_EQ(MQTTTest::RunCommand("mosquitto_pub -h 127.0.0.1 -p " + std::to_string(broker.Port) +
                                 " -t pinlace/in -m 'from the broker'"),
            "");
  EXPECT_TRUE(pump([&] { return !values->TextSnapshot().empty(); }));
  EXPECT_EQ(values->TextSnapshot(), (std::vector<String>{"from the broker"}));
  dynamic_cast<TRZSBasicExternalOutput*>(out)->RemoveExternalCallback(Ref<IRZLExternalCallback>(values.Get()));
}

// The Modbus server demo run headless: libmodbus's client (the Regulo tests'
// peer) reads every table, three clients at once, and writes; values pushed
// in from outside come back in input registers, written holding registers
// come out of the external outputs, and the refused requests get their
// exception answers.
TEST_F(DemoDiagrams, TheModbusServerDemoServesLibmodbusClients) {
  ASSERT_FALSE(std::string(KV_MODBUS_PEER).empty()) << "libmodbus (libmodbus-dev) is missing";
  const int32_t port = SocketTest::FreeTcpPort();
  const String copy = (Folder / "ModbusServer.rzx").string();
  ASSERT_EQ(std::system(("jq '(.. | objects | select(has(\"Port\")) | .Port) |= " + std::to_string(port) + "' '" +
                         String(KV_DEMOS) + "/ModbusServer.rzx' > '" + copy + "'")
                            .c_str()),
            0);
  std::unique_ptr<TComponent, void (*)(TComponent*)> root(TDataModule::Create(nullptr), [](TComponent* c) { c->Free(); });
  root->SetName("Host");
  Ref<IRZEDesignerInterface> designer = Ref<IRZEDesignerInterface>::Attach(Pinlace_CreateEditorDesigner(root.get()));
  Ref<IRZEGraphModel> graph = Ref<IRZEGraphModel>::Attach(Pinlace_CreateGraph(designer.Get()));
  ASSERT_TRUE(Pinlace_LoadGraph(copy.c_str(), designer.Get(), graph.Get(), dmExecute));
  TComponent *ii = nullptr, *ri = nullptr, *io = nullptr, *ro = nullptr;
  ASSERT_TRUE(graph->GetHostsideComponentByName("ExternalIntegerValueInput1", ii));
  ASSERT_TRUE(graph->GetHostsideComponentByName("ExternalRealValueInput1", ri));
  ASSERT_TRUE(graph->GetHostsideComponentByName("ExternalIntegerValueOutput1", io));
  ASSERT_TRUE(graph->GetHostsideComponentByName("ExternalRealValueOutput1", ro));
  Ref<TAnyValues> values(TAnyValues::Create());
  dynamic_cast<TRZSBasicExternalOutput*>(io)->AddExternalCallback(Ref<IRZLExternalCallback>(values.Get()));
  dynamic_cast<TRZSBasicExternalOutput*>(ro)->AddExternalCallback(Ref<IRZLExternalCallback>(values.Get()));
  dynamic_cast<TRZSBasicExternalInput*>(ii)->PerformCallback(nullptr, nullptr, nullptr,
                                                              TRZTypedSuppliedOperation<int32_t>::Create(-1234), {});
  dynamic_cast<TRZSBasicExternalInput*>(ri)->PerformCallback(nullptr, nullptr, nullptr,
                                                              TRZTypedSuppliedOperation<double>::Create(2.5), {});
  const auto client = [&](const std::string& ASteps) {
    std::string out = LinkoraTest::RunCommand(std::string(KV_MODBUS_PEER) + " tcp 127.0.0.1 " + std::to_string(port) +
                                              " " + ASteps + " 2>&1");
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  };
  // -1234 is 0xFB2E; 2.5 is 0x4004000000000000, lowest word first.
  const std::string reads = "rb:0:4 rib:0:2 rr:0:20 rir:0:7";
  const std::string expected = "0 0 0 0\n0 0\n0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n64302 0 0 0 0 0 16388";
  std::vector<std::future<std::string>> clients;
  for (int i = 0; i < 3; ++i) clients.push_back(std::async(std::launch::async, [&] { return client(reads + " " + reads); }));
  for (auto& c : clients) EXPECT_EQ(c.get(), expected + "\n" + expected);
  // -100000 most significant word first, 1.5 lowest word first.
  EXPECT_EQ(client("wb:2:1 wbs:0:1,1 wr:0:77 wrs:4:0xFFFE,0x7960 wrs:16:0,0,0,0x3FF8 rb:0:4 rr:0:6"),
            "ok\nok\nok\nok\nok\n1 1 1 0\n77 0 0 0 65534 31072");
  const auto pump = [](const std::function<bool()>& APred) {
    return KVWaitUntil(APred, [] {
      ProcessMainThreadExecuteQueueAll();
      std::this_thread::yield();
    });
  };
  EXPECT_TRUE(pump([&] { return values->Snapshot().size() >= 2; }));
  EXPECT_EQ(values->Snapshot(), (std::vector<double>{-100000, 1.5})) << "written registers come out";
  // The refusals a master sees.
  EXPECT_EQ(client("rr:100:1 wrs:18:1,2,3 raw:0141 raw:010F0000000A01FF"),
            "ERR EMBXILADD\nERR EMBXILADD\nERR EMBXILFUN\nERR EMBXILVAL");
  dynamic_cast<TRZSBasicExternalOutput*>(io)->RemoveExternalCallback(Ref<IRZLExternalCallback>(values.Get()));
  dynamic_cast<TRZSBasicExternalOutput*>(ro)->RemoveExternalCallback(Ref<IRZLExternalCallback>(values.Get()));
}

// The Modbus client demo run headless against pymodbus's TCP server started
// here, on the hand-driven clock: after each stepped tick the outputs equal
// the server's datastore; values pushed in from outside land in it.
TEST_F(DemoDiagrams, TheModbusClientDemoPollsPymodbusOnTheSteppedClock) {
  ReguloTest::TManualTime time;
  const int32_t port = SocketTest::FreeTcpPort();
  ReguloTest::TPyModbusServer server("tcp", std::to_string(port));
  ASSERT_TRUE(server.Ready) << "pymodbus's server (python3-pymodbus) did not start";
  const String copy = (Folder / "ModbusClient.rzx").string();
  ASSERT_EQ(std::system(("jq '(.. | objects | select(has(\"Port\")) | .Port) |= " + std::to_string(port) + "' '" +
                         String(KV_DEMOS) + "/ModbusClient.rzx' > '" + copy + "'")
                            .c_str()),
            0);
  std::unique_ptr<TComponent, void (*)(TComponent*)> root(TDataModule::Create(nullptr), [](TComponent* c) { c->Free(); });
  root->SetName("Host");
  Ref<IRZEDesignerInterface> designer = Ref<IRZEDesignerInterface>::Attach(Pinlace_CreateEditorDesigner(root.get()));
  Ref<IRZEGraphModel> graph = Ref<IRZEGraphModel>::Attach(Pinlace_CreateGraph(designer.Get()));
  ASSERT_TRUE(Pinlace_LoadGraph(copy.c_str(), designer.Get(), graph.Get(), dmExecute));
  const auto value = [&](const char* AName) -> std::string {
    TComponent* c = nullptr;
    if (!graph->GetHostsideComponentByName(AName, c)) return "<none>";
    if (auto* o = dynamic_cast<TWYExternalUnsignedValueOutput*>(c)) return std::to_string(o->InputPin()->GetValue());
    if (auto* o = dynamic_cast<TWYExternalIntegerValueOutput*>(c)) return std::to_string(o->InputPin()->GetValue());
    if (auto* o = dynamic_cast<TWYExternalUInt64ValueOutput*>(c)) return std::to_string(o->InputPin()->GetValue());
    if (auto* o = dynamic_cast<TWYExternalFloatValueOutput*>(c)) return std::to_string(o->InputPin()->GetValue());
    if (auto* o = dynamic_cast<TWYExternalRealValueOutput*>(c)) return std::to_string(o->InputPin()->GetValue());
    return "<other>";
  };
  const auto outputs = [&] {
    std::string out;
    for (const char* n : {"ExternalUnsignedValueOutput1", "ExternalUnsignedValueOutput2", "ExternalUnsignedValueOutput3",
                          "ExternalUInt64ValueOutput1", "ExternalFloatValueOutput1", "ExternalRealValueOutput1",
                          "ExternalUnsignedValueOutput4", "ExternalIntegerValueOutput1"})
      out += (out.empty() ? "" : " ") + value(n);
    return out;
  };
  // 0x56781234 and 0x12345678; 0x0708050603040102; float and double 1.0; the block's own pair; 0xFFFF as -1.
  time.AdvanceMs(100);
  EXPECT_TRUE(KVWaitUntil([&] {
    return outputs() == "65535 1450709556 305419896 506660481457717506 1.000000 1.000000 305419896 -1";
  })) << outputs();
  ASSERT_EQ(server.Ask("set hr 0 0xABCD,0x0001,7"), "ok");
  ASSERT_EQ(server.Ask("set ir 9 0x4000"), "ok");
  time.AdvanceMs(100);
  EXPECT_TRUE(KVWaitUntil([&] {
    return outputs() == "7 109517 2882338817 506660481457717506 1.000000 2.000000 2882338817 7";
  })) << outputs();
  TComponent *ii = nullptr, *ri = nullptr;
  ASSERT_TRUE(graph->GetHostsideComponentByName("ExternalIntegerValueInput1", ii));
  ASSERT_TRUE(graph->GetHostsideComponentByName("ExternalRealValueInput1", ri));
  dynamic_cast<TRZSBasicExternalInput*>(ii)->PerformCallback(nullptr, nullptr, nullptr,
                                                              TRZTypedSuppliedOperation<int32_t>::Create(-5), {});
  dynamic_cast<TRZSBasicExternalInput*>(ri)->PerformCallback(nullptr, nullptr, nullptr,
                                                              TRZTypedSuppliedOperation<double>::Create(-0.5), {});
  // -5 is 0xFFFB; -0.5 is 0xBFE0000000000000, most significant word first.
  EXPECT_TRUE(KVWaitUntil([&] { return server.Get("hr", 20, 1) == "65531"; })) << server.Get("hr", 20, 1);
  EXPECT_TRUE(KVWaitUntil([&] { return server.Get("hr", 24, 4) == "49120 0 0 0"; })) << server.Get("hr", 24, 4);
  TComponent* access = nullptr;
  ASSERT_TRUE(graph->GetHostsideComponentByName("ModbusRemoteDeviceAccess1", access));
  dynamic_cast<TMZModbusRemoteDeviceAccess*>(access)->SetEnabled(false);
  graph = nullptr;
  designer = nullptr;
  root.reset();
  ProcessMainThreadExecuteQueueAll();
}

// The OPC client demo run headless with the test servers' fake registered:
// the server's changes reach the external outputs (version 2.0 callbacks),
// values pushed in from outside arrive with their VARIANT types; with the
// fake registered nowhere, or another computer named, the component
// reports the connect failure once.
TEST_F(DemoDiagrams, TheOpcClientDemoReadsAndWritesTheFakeServer) {
  const String demo = String(KV_DEMOS) + "/OpcClient.rzx";
  const auto load = [&](Ref<IRZEDesignerInterface>& ADesigner, Ref<IRZEGraphModel>& AGraph, TComponent* ARoot,
                        const String& AFile) {
    ADesigner = Ref<IRZEDesignerInterface>::Attach(Pinlace_CreateEditorDesigner(ARoot));
    AGraph = Ref<IRZEGraphModel>::Attach(Pinlace_CreateGraph(ADesigner.Get()));
    return Pinlace_LoadGraph(AFile.c_str(), ADesigner.Get(), AGraph.Get(), dmExecute);
  };
  const auto component = [](const Ref<IRZEGraphModel>& AGraph, const char* AName) {
    TComponent* c = nullptr;
    EXPECT_TRUE(AGraph->GetHostsideComponentByName(AName, c)) << AName;
    return c;
  };
  const auto stop = [](Ref<IRZEDesignerInterface>& ADesigner, Ref<IRZEGraphModel>& AGraph, auto& ARoot) {
    AGraph = nullptr;
    ADesigner = nullptr;
    ARoot.reset();
    ProcessMainThreadExecuteQueueAll();
  };
  {
    OPCTest::TFakeOPCWorld world;
    Ref<OPCTest::TFakeServer> fake = world.Server();
    std::unique_ptr<TComponent, void (*)(TComponent*)> root(TDataModule::Create(nullptr), [](TComponent* c) { c->Free(); });
    root->SetName("Host");
    Ref<IRZEDesignerInterface> designer;
    Ref<IRZEGraphModel> graph;
    ASSERT_TRUE(load(designer, graph, root.get(), demo));
    auto* server = dynamic_cast<TMZOPCRemoteServer*>(component(graph, "OPCRemoteServer1"));
    ASSERT_TRUE(server);
    ASSERT_TRUE(server->Connected());
    ASSERT_EQ(server->Groups()->GetCount(), 2);
    EXPECT_EQ(server->Groups()->GetItem(0)->UpdateRate(), 100u);
    EXPECT_EQ(server->Groups()->GetItem(1)->UpdateRate(), 500u);
    EXPECT_EQ(fake->GroupsAdded(), 2u);
    auto* real = dynamic_cast<TWYExternalRealValueOutput*>(component(graph, "ExternalRealValueOutput1"));
    auto* integer = dynamic_cast<TWYExternalIntegerValueOutput*>(component(graph, "ExternalIntegerValueOutput1"));
    auto* wide = dynamic_cast<TWYExternalInt64ValueOutput*>(component(graph, "ExternalInt64ValueOutput1"));
    auto* text = dynamic_cast<TWYExternalStringValueOutput*>(component(graph, "ExternalStringValueOutput1"));
    auto* state = dynamic_cast<TWYExternalRealValueOutput*>(component(graph, "ExternalRealValueOutput2"));
    auto* led = dynamic_cast<TKRLed*>(component(graph, "Led1"));
    auto* check = dynamic_cast<TJQCheckBox*>(component(graph, "CheckBox1"));
    ASSERT_TRUE(real && integer && wide && text && state && led && check);
    for (int32_t i = 0; i < server->Groups()->GetCount(); ++i)
      for (int32_t j = 0; j < server->Groups()->GetItem(i)->Points()->GetCount(); ++j)
        if (auto* p = dynamic_cast<TMZOPCBasicReadPoint*>(server->Groups()->GetItem(i)->Points()->GetItem(j)))
          EXPECT_EQ(p->SubscriptionVersion(), 2) << p->ItemName();
    fake->ChangeValue("Plant.Real8", OleVariant(7.25), OPC_QUALITY_GOOD, 133563186000000000ull);
    fake->ChangeValue("Plant.Int4", OleVariant(int32_t(-17)), OPC_QUALITY_GOOD, 133563186000000000ull);
    fake->ChangeValue("Plant.Int8", OleVariant(Variant(int64_t(-5000000000))), OPC_QUALITY_GOOD, 133563186000000000ull);
    fake->ChangeValue("Plant.String", OleVariant("Kessel 2"), OPC_QUALITY_GOOD, 133563186000000000ull);
    fake->ChangeValue("Plant.Real4", OleVariant(Variant(0.75f)), OPC_QUALITY_GOOD, 133563186000000000ull);
    fake->ChangeValue("Plant.Bool", OleVariant(false), OPC_QUALITY_GOOD, 133563186000000000ull);
    EXPECT_TRUE(KVWaitUntil([&] {
      return real->InputPin()->GetValue() == 7.25 && integer->InputPin()->GetValue() == -17 &&
             wide->InputPin()->GetValue() == -5000000000 && text->InputPin()->GetValue() == "Kessel 2" &&
             state->InputPin()->GetValue() == 0.75 && (ProcessMainThreadExecuteQueueAll(), !led->GetIsOn());
    })) << real->InputPin()->GetValue() << " " << integer->InputPin()->GetValue() << " "
        << wide->InputPin()->GetValue() << " " << text->InputPin()->GetValue() << " " << state->InputPin()->GetValue();

    const auto push = [&](const char* AName, auto AOperation) {
      dynamic_cast<TRZSBasicExternalInput*>(component(graph, AName))->PerformCallback(nullptr, nullptr, nullptr, AOperation, {});
    };
    push("ExternalRealValueInput1", TRZTypedSuppliedOperation<double>::Create(-2.5));
    push("ExternalIntegerValueInput1", TRZTypedSuppliedOperation<int32_t>::Create(123456));
    push("ExternalInt64ValueInput1", TRZTypedSuppliedOperation<int64_t>::Create(int64_t(1) << 50));
    push("ExternalStringValueInput1", TRZTypedSuppliedOperation<String>::Create(String("Ventil auf")));
    check->SetChecked(true);
    // The last write of each item (a check box may send its first state on starting).
    std::vector<OPCTest::TFakeWrite> writes;
    std::map<String, const OleVariant*> byItem;
    const auto lastWrites = [&] {
      ProcessMainThreadExecuteQueueAll();
      writes = fake->Writes();
      byItem.clear();
      for (const auto& w : writes) byItem[w.Item] = &w.Value;
      return byItem.size() == 5 && byItem["Plant.Bool"]->VarType() == VT_BOOL && byItem["Plant.Bool"]->AsBoolean();
    };
    EXPECT_TRUE(KVWaitUntil(lastWrites)) << writes.size();
    ASSERT_EQ(byItem.size(), 5u);
    EXPECT_EQ(byItem["Plant.Bool"]->VarType(), VT_BOOL);
    EXPECT_TRUE(byItem["Plant.Bool"]->AsBoolean());
    EXPECT_EQ(byItem["Plant.Real8"]->VarType(), VT_R8);
    EXPECT_EQ(byItem["Plant.Real8"]->AsDouble(), -2.5);
    EXPECT_EQ(byItem["Plant.Int4"]->VarType(), VT_I4);
    EXPECT_EQ(byItem["Plant.Int4"]->AsInteger(), 123456);
    EXPECT_EQ(byItem["Plant.Int8"]->VarType(), VT_I8);
    EXPECT_EQ(byItem["Plant.Int8"]->AsInt64(), int64_t(1) << 50);
    EXPECT_EQ(byItem["Plant.String"]->VarType(), VT_BSTR);
    EXPECT_EQ(byItem["Plant.String"]->ToString(), "Ventil auf");
    ProcessMainThreadExecuteQueueAll();
    stop(designer, graph, root);
  }
  // The fake registered nowhere, or the fake registered and the diagram
  // naming a computer no hook stands for: loading raises nothing, the
  // component stays disconnected and reports the failure once.
  const String remote = (Folder / "OpcClientRemote.rzx").string();
  ASSERT_EQ(std::system(("jq '(.. | objects | select(has(\"ServerName\"))) |= . + {\"ComputerName\": \"FARAWAY\"}' '" +
                         demo + "' > '" + remote + "'")
                            .c_str()),
            0);
  for (const bool registered : {false, true}) {
    SCOPED_TRACE(registered ? "remote computer" : "unregistered ProgID");
    std::optional<OPCTest::TFakeOPCWorld> world;
    if (registered) world.emplace();
    std::unique_ptr<TComponent, void (*)(TComponent*)> root(TDataModule::Create(nullptr), [](TComponent* c) { c->Free(); });
    root->SetName("Host");
    Ref<IRZEDesignerInterface> designer;
    Ref<IRZEGraphModel> graph;
    ASSERT_TRUE(load(designer, graph, root.get(), registered ? remote : demo));
    auto* server = dynamic_cast<TMZOPCRemoteServer*>(component(graph, "OPCRemoteServer1"));
    ASSERT_TRUE(server);
    EXPECT_EQ(server->ComputerName(), registered ? "FARAWAY" : "");
    EXPECT_FALSE(server->Connected());
    struct TSeen {
      std::vector<String> Texts;
      void OnError(TObject*, const String& AText, int32_t, bool& AHandled) {
        Texts.push_back(AText);
        AHandled = true;
      }
    } seen;
    server->SetOnError(TWYErrorEvent(&seen, &TSeen::OnError));
    ProcessMainThreadExecuteQueueAll();
    EXPECT_EQ(seen.Texts, std::vector<String>{"Exception : Failed to Connect to Server - Failed to Connect to Server"});
    if (registered) EXPECT_EQ(world->Server()->GroupsAdded(), 0u);
    server->SetOnError(TWYErrorEvent());
    stop(designer, graph, root);
  }
}

} // namespace
} // namespace Korvane
