// Item names and stored wires: every item of the device and of the remote
// device access gets a name its component's other pins do not hold, so a
// stored diagram reopens with each wire on the pin it was on, in either
// reading order; renames keep the names apart; a file stored while items
// had no names still loads, its items named as new ones are. The pins of
// arrays are stored under their item's name; a file that stored them by
// their bare names still reopens with each wire on the pin it joined then.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "JsonTestSupport.h"
#include "Korvane.Json.h"
#include "Korvane.Serialization.h"
#include "MZModbusClient.h"
#include "ModbusRigs.h"
#include "RZRegistry.h"

namespace Korvane::ReguloTest {
namespace {

// A diagram's root with a device and a remote device access in it, stored
// and read as a diagram stores and reads each component's instance.
struct TDiagram {
  TDiagram() {
    MZModbus::RegisterPkg();
    MZModbusClient::RegisterPkg();
    Root->SetName("Form1");
    Device = TMZModbusDevice::Create(Root.get());
    Device->SetName("Device");
    Access = TMZModbusRemoteDeviceAccess::Create(Root.get());
    Access->SetName("Access");
  }
  static String Store(TComponent* AComponent) {
    Ref<IWriter> writer = TJson::CreateWriter();
    TSerializeOptions options;
    options.Include(ComponentType);
    TSerialize::Serialize(AComponent, writer.Get(), nullptr, options);
    return writer->Element()->ToJson(false);
  }
  // Reads both, the device first or last, as a diagram reads its items (their
  // Loaded calls once both are read); the wires still pending then join.
  void Read(const String& ADevice, const String& AAccess, bool ADeviceFirst) {
    std::vector<std::pair<TComponent*, String>> reads{{Device, ADevice}, {Access, AAccess}};
    if (!ADeviceFirst) std::swap(reads[0], reads[1]);
    {
      TGlobalLoadingScope loading;
      for (auto& [component, text] : reads)
        TSerialize::Deserialize(TJson::CreateReader(TJson::Parse(text).Get()).Get(), ClassOf<TComponent>(), component,
                                Root.get());
    }
    RZCheckUnloadedLinks();
    EXPECT_EQ(RZGetPendingLinkCount(), 0);
    RZClearPendingLinks();
  }
  // The wires of TWiredDiagram (between the items it makes).
  std::vector<std::pair<TRZBasicPin*, TRZBasicPin*>> Wires() {
    auto* coils = Table<TMZModbusDeviceTableCoils>(0)->Coils();
    auto* inputs = Table<TMZModbusDeviceTableDigitalInputs>(1)->DigitalInputs();
    auto* holding = Table<TMZModbusDeviceTableHoldingRegisters>(2)->Registers();
    return {{Request<TMZModbusReadCoilRequest>(0)->OutputPin(), inputs->GetItem(1)->InputPin()},
            {Request<TMZModbusReadCoilRequest>(1)->OutputPin(), inputs->GetItem(0)->InputPin()},
            {coils->GetItem(2)->StatePin(), Request<TMZModbusWriteCoilRequest>(3)->InputPin()},
            {coils->GetItem(1)->StatePin(), Request<TMZModbusWriteCoilRequest>(2)->InputPin()},
            {static_cast<TMZModbusServerHoldingRegister16BitUnsigned*>(holding->GetItem(0))->StatePin(),
             Request<TMZModbusWriteHoldingRegister16BitUnsignedRequest>(4)->InputPin()}};
  }
  // Each wire of Wires() stands, and neither of its pins has another.
  void ExpectWires() {
    std::vector<std::pair<TRZBasicPin*, TRZBasicPin*>> wires = Wires();
    for (const auto& [from, to] : wires) {
      EXPECT_TRUE(from->IsConnectedTo(to)) << from->GetFullName(false) << " - " << to->GetFullName(false);
      EXPECT_EQ(from->GetConnectedCount(), 1) << from->GetFullName(false);
      EXPECT_EQ(to->GetConnectedCount(), 1) << to->GetFullName(false);
    }
  }
  template <class T> T* Table(int32_t AIndex) { return static_cast<T*>(Device->Tables()->GetItem(AIndex)); }
  template <class T> T* Request(int32_t AIndex) { return static_cast<T*>(Access->Requests()->GetItem(AIndex)); }
  TOwned<TComponent> Root{TComponent::Create(nullptr)};
  TMZModbusDevice* Device;
  TMZModbusRemoteDeviceAccess* Access;
};

// Three coils, two digital inputs and a holding register against two coil
// reads, two coil writes and a register write, each wired across to the
// other's later item.
struct TWiredDiagram : TDiagram {
  TWiredDiagram() {
    auto* coils = AddItem<TMZModbusDeviceTableCoils>(Device->Tables());
    for (int i = 0; i < 3; ++i) AddItem<TMZModbusDeviceCoil>(coils->Coils());
    auto* inputs = AddItem<TMZModbusDeviceTableDigitalInputs>(Device->Tables());
    for (int i = 0; i < 2; ++i) AddItem<TMZModbusDeviceDigitalInput>(inputs->DigitalInputs());
    auto* holding = AddItem<TMZModbusDeviceTableHoldingRegisters>(Device->Tables());
    AddItem<TMZModbusServerHoldingRegister16BitUnsigned>(holding->Registers());
    for (int i = 0; i < 2; ++i) AddItem<TMZModbusReadCoilRequest>(Access->Requests());
    for (int i = 0; i < 2; ++i) AddItem<TMZModbusWriteCoilRequest>(Access->Requests());
    AddItem<TMZModbusWriteHoldingRegister16BitUnsignedRequest>(Access->Requests());
    for (const auto& [from, to] : Wires())
      EXPECT_TRUE(from->Connect(to)) << from->GetName() << " - " << to->GetName();
  }
};

std::vector<String> PinNames(TComponent* AOwner) {
  std::vector<String> names;
  for (int32_t i = 0; i < RZGetPinCount(); ++i)
    if (TRZBasicPin* p = RZGetPin(i); p && p->GetOwner() == AOwner && !p->GetOwnerPinList())
      names.push_back(p->GetName());
  return names;
}

TEST(ModbusStorage, EveryWireReopensOnItsPin) {
  String device, access;
  {
    TWiredDiagram diagram;
    EXPECT_EQ(PinNames(diagram.Device), (std::vector<String>{"ModbusInputPin", "Coil0", "Coil1", "Coil2",
                                                             "DigitalInput0", "DigitalInput1", "HoldingRegister0"}));
    EXPECT_EQ(PinNames(diagram.Access),
              (std::vector<String>{"ModbusOutputPin", "Request0Clock", "Request0", "Request1Clock", "Request1",
                                   "Request2Clock", "Request2", "Request3Clock", "Request3", "Request4Clock",
                                   "Request4"}));
    device = TDiagram::Store(diagram.Device);
    access = TDiagram::Store(diagram.Access);
  }
  ExpectJqAccepts(device);
  EXPECT_EQ(Jq(access, "[.TMZModbusRemoteDeviceAccess.Requests[][][].OutputPin.Links]"),
            R"([["Device.DigitalInput1"],["Device.DigitalInput0"],null,null,null])");
  for (const bool deviceFirst : {true, false}) {
    SCOPED_TRACE(deviceFirst ? "the device read first" : "the access read first");
    TDiagram diagram;
    diagram.Read(device, access, deviceFirst);
    diagram.ExpectWires();
    EXPECT_EQ(TDiagram::Store(diagram.Device), device);
    EXPECT_EQ(TDiagram::Store(diagram.Access), access);
  }
}

// New names pass over the names other pins of the component hold, also in
// other tables and in any case; a rename to such a name is refused, an
// emptied name gets a free one back.
TEST(ModbusStorage, ItemNamesStayApartFromTheComponentsOtherPins) {
  TDiagram diagram;
  auto* first = AddItem<TMZModbusDeviceTableCoils>(diagram.Device->Tables())->Coils();
  AddItem<TMZModbusDeviceCoil>(first);
  AddItem<TMZModbusDeviceCoil>(first)->SetName("coil2");
  auto* second = AddItem<TMZModbusDeviceTableCoils>(diagram.Device->Tables())->Coils();
  for (int i = 0; i < 3; ++i) AddItem<TMZModbusDeviceCoil>(second);
  EXPECT_EQ(PinNames(diagram.Device),
            (std::vector<String>{"ModbusInputPin", "Coil0", "coil2", "Coil1", "Coil3", "Coil4"}));
  first->Delete(0);
  EXPECT_EQ(AddItem<TMZModbusDeviceCoil>(first)->Name(), "Coil5");

  struct {
    std::function<TNamedPersistentItem*()> Item;
    const char* Name;
  } const refused[] = {
      {[&] { return second->GetItem(0); }, "COIL3"},          // another table's item
      {[&] { return second->GetItem(0); }, "ModbusInputPin"}, // the component's own pin
  };
  for (const auto& r : refused) {
    TNamedPersistentItem* item = r.Item();
    const String before = item->Name();
    EXPECT_THROW(item->SetName(r.Name), EComponentError) << r.Name;
    EXPECT_EQ(item->Name(), before) << r.Name;
  }
  second->GetItem(2)->SetName("Level");
  second->GetItem(0)->SetName("");
  EXPECT_EQ(second->GetItem(0)->Name(), "Coil0");
  EXPECT_EQ(second->GetItem(0)->StatePin()->GetName(), "Coil0");

  // A request's clock pin takes its name with "Clock" after it.
  auto* read = AddItem<TMZModbusReadCoilRequest>(diagram.Access->Requests());
  read->SetName("Pump");
  auto* write = AddItem<TMZModbusWriteCoilRequest>(diagram.Access->Requests());
  EXPECT_THROW(write->SetName("PumpClock"), EComponentError);
  EXPECT_THROW(write->SetName("pump"), EComponentError);
  write->SetName("");
  EXPECT_EQ(write->Name(), "Request1");
  EXPECT_EQ(write->ClockInputPin()->GetName(), "Request1Clock");
  // The items of a multi-item request share the component's pins.
  auto* items = AddItem<TMZModbusReadCoilsRequest>(diagram.Access->Requests())->Items();
  auto* digital = static_cast<TMZModbusReadDigital*>(items->Add(TMZModbusReadDigital::ClassInfo()));
  EXPECT_EQ(digital->OutputPin()->GetName(), "Item0");
  EXPECT_THROW(digital->SetName("Request1"), EComponentError);
  // An array's pin list takes its item's name, apart from other lists and pins.
  auto* writes = AddItem<TMZModbusWriteCoilsRequest>(diagram.Access->Requests())->Items();
  auto* array = AddItem<TMZModbusWriteCoilsArray>(writes);
  EXPECT_EQ(array->Name(), "Item1");
  EXPECT_EQ(array->InputPins()->GetPin(0)->GetFullName(false), "Access.Item1.Pin0");
  auto* other = AddItem<TMZModbusReadDigitalsArray>(items);
  EXPECT_EQ(other->Name(), "Item2");
  EXPECT_THROW(array->SetName("ITEM2"), EComponentError);
  EXPECT_THROW(array->SetName("Item0"), EComponentError);
  EXPECT_THROW(digital->SetName("item1"), EComponentError);
  array->SetName("Valves");
  EXPECT_EQ(array->InputPins()->GetPin(0)->GetFullName(false), "Access.Valves.Pin0");
}

// A file stored while new items had no names: the device's items are named
// on read as new ones are and every wire stored by name keeps its pin; the
// requests keep the pin names such files name them by. A wire such a file
// stored as "Device." joins the pin it joined before: the first pin of the
// device it can when the device stands, else the first pin with no name, so
// then the device's items keep their empty names.
TEST(ModbusStorage, AFileOfUnnamedItemsStillLoads) {
  const String device = R"({"TMZModbusDevice":{"ModbusInputPin":{},"Tables":{"*":[)"
                        R"({"TMZModbusDeviceTableCoils":{"Name":"","Coils":{"*":[)"
                        R"({"TMZModbusDeviceCoil":{"Name":"","StatePin":{"Links":["Access.InputPin"]}}},)"
                        R"({"TMZModbusDeviceCoil":{"Name":"Coil0","StatePin":{}}}]}}},)"
                        R"({"TMZModbusDeviceTableDigitalInputs":{"Name":"","DigitalInputs":{"*":[)"
                        R"({"TMZModbusDeviceDigitalInput":{"Name":"","InputPin":{}}},)"
                        R"({"TMZModbusDeviceDigitalInput":{"Name":"Level","InputPin":{}}}]}}}]}}})";
  const String access = R"({"TMZModbusRemoteDeviceAccess":{"ModbusOutputPin":{},"Requests":{"*":[)"
                        R"({"TMZModbusWriteCoilRequest":{"Name":"","ClockInputPin":{},"InputPin":{}}},)"
                        R"({"TMZModbusReadCoilRequest":{"Name":"","ClockInputPin":{},)"
                        R"("OutputPin":{"Links":["Device.Level"]}}})";
  const String unnamedWire = R"(,{"TMZModbusReadCoilRequest":{"Name":"","ClockInputPin":{},)"
                             R"("OutputPin":{"Links":["Device."]}}})";
  const std::vector<String> named{"ModbusInputPin", "Coil1", "Coil0", "DigitalInput0", "Level"};
  const std::vector<String> kept{"ModbusInputPin", "", "Coil0", "", "Level"};
  const struct {
    const char* Case;
    bool DeviceFirst;
    bool UnnamedWire;
    const std::vector<String>& DevicePins;
  } rows[] = {
      {"the device read first", true, false, named},
      {"the access read first", false, false, named},
      {"the device read first, a wire into \"Device.\"", true, true, named},
      {"the access read first, a wire into \"Device.\"", false, true, kept},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Case);
    TDiagram diagram;
    diagram.Read(device, access + (r.UnnamedWire ? unnamedWire : String()) + "]}}}", r.DeviceFirst);
    EXPECT_EQ(PinNames(diagram.Device), r.DevicePins);
    std::vector<String> accessPins{"ModbusOutputPin", "ClockInputPin", "InputPin", "ClockInputPin", "OutputPin"};
    if (r.UnnamedWire) accessPins.insert(accessPins.end(), {"ClockInputPin", "OutputPin"});
    EXPECT_EQ(PinNames(diagram.Access), accessPins);
    auto* coils = diagram.Table<TMZModbusDeviceTableCoils>(0)->Coils();
    auto* inputs = diagram.Table<TMZModbusDeviceTableDigitalInputs>(1)->DigitalInputs();
    EXPECT_TRUE(coils->GetItem(0)->StatePin()->IsConnectedTo(diagram.Request<TMZModbusWriteCoilRequest>(0)->InputPin()));
    EXPECT_TRUE(diagram.Request<TMZModbusReadCoilRequest>(1)->OutputPin()->IsConnectedTo(inputs->GetItem(1)->InputPin()));
    if (r.UnnamedWire) {
      TRZBasicPin* wire = diagram.Request<TMZModbusReadCoilRequest>(2)->OutputPin();
      EXPECT_TRUE(wire->IsConnectedTo(coils->GetItem(0)->StatePin()));
      EXPECT_EQ(wire->GetConnectedCount(), 1);
    }
    // Stored again, the names as read.
    std::vector<String> names;
    for (const String& n : r.DevicePins)
      if (n != "ModbusInputPin") names.push_back(n);
    String expected = "[";
    for (const String& n : names) expected += (expected.size() > 1 ? ",\"" : "\"") + n + "\"";
    EXPECT_EQ(Jq(TDiagram::Store(diagram.Device),
                 "[.TMZModbusDevice.Tables[][][] | (.Coils, .DigitalInputs) | values | .[][][].Name]"),
              expected + "]");
  }
}

// Four coils, a holding register and two digital inputs against two coil
// arrays of one write request, a register array and a digital array, wired
// crosswise so that each array's Pin0 and Pin1 hold a wire (AMake false: an
// empty diagram to read them into).
struct TWiredArrays : TDiagram {
  explicit TWiredArrays(bool AMake = true) {
    if (!AMake) return;
    auto* coils = AddItem<TMZModbusDeviceTableCoils>(Device->Tables());
    for (int i = 0; i < 4; ++i) AddItem<TMZModbusDeviceCoil>(coils->Coils());
    auto* holding = AddItem<TMZModbusDeviceTableHoldingRegisters>(Device->Tables());
    AddItem<TMZModbusServerHoldingRegister16BitUnsigned>(holding->Registers());
    auto* inputs = AddItem<TMZModbusDeviceTableDigitalInputs>(Device->Tables());
    for (int i = 0; i < 2; ++i) AddItem<TMZModbusDeviceDigitalInput>(inputs->DigitalInputs());
    auto* writeCoils = AddItem<TMZModbusWriteCoilsRequest>(Access->Requests())->Items();
    for (int i = 0; i < 2; ++i) AddItem<TMZModbusWriteCoilsArray>(writeCoils)->InputPins()->SetCount(2);
    AddItem<TMZModbusWriteRegister16BitUnsignedArray>(
        AddItem<TMZModbusWriteHoldingRegistersRequest>(Access->Requests())->Items())
        ->InputPins()
        ->SetCount(2);
    AddItem<TMZModbusReadDigitalsArray>(AddItem<TMZModbusReadDigitalInputsRequest>(Access->Requests())->Items())
        ->OutputPins()
        ->SetCount(2);
    for (const auto& [from, to] : Wires())
      EXPECT_TRUE(from->Connect(to)) << from->GetFullName(false) << " - " << to->GetFullName(false);
  }
  std::vector<std::pair<TRZBasicPin*, TRZBasicPin*>> Wires() {
    auto* coils = Table<TMZModbusDeviceTableCoils>(0)->Coils();
    auto* holding = Table<TMZModbusDeviceTableHoldingRegisters>(1)->Registers();
    auto* inputs = Table<TMZModbusDeviceTableDigitalInputs>(2)->DigitalInputs();
    auto* writeCoils = Request<TMZModbusWriteCoilsRequest>(0)->Items();
    auto coilPin = [&](int32_t AItem, int32_t APin) {
      return static_cast<TMZModbusWriteCoilsArray*>(writeCoils->GetItem(AItem))->InputPins()->GetPin(APin);
    };
    auto* registers = static_cast<TMZModbusWriteRegister16BitUnsignedArray*>(
        Request<TMZModbusWriteHoldingRegistersRequest>(1)->Items()->GetItem(0));
    auto* digitals =
        static_cast<TMZModbusReadDigitalsArray*>(Request<TMZModbusReadDigitalInputsRequest>(2)->Items()->GetItem(0));
    auto* holding0 = static_cast<TMZModbusServerHoldingRegister16BitUnsigned*>(holding->GetItem(0));
    return {{coils->GetItem(0)->StatePin(), coilPin(1, 0)},
            {coils->GetItem(1)->StatePin(), coilPin(0, 1)},
            {coils->GetItem(2)->StatePin(), coilPin(1, 1)},
            {coils->GetItem(3)->StatePin(), coilPin(0, 0)},
            {holding0->StatePin(), registers->InputPins()->GetPin(1)},
            {digitals->OutputPins()->GetPin(0), inputs->GetItem(1)->InputPin()},
            {digitals->OutputPins()->GetPin(1), inputs->GetItem(0)->InputPin()}};
  }
  void ExpectWires() {
    for (const auto& [from, to] : Wires()) {
      EXPECT_TRUE(from->IsConnectedTo(to)) << from->GetFullName(false) << " - " << to->GetFullName(false);
      EXPECT_EQ(from->GetConnectedCount(), 1) << from->GetFullName(false);
      EXPECT_EQ(to->GetConnectedCount(), 1) << to->GetFullName(false);
    }
  }
};

// Each array's pins are stored under a name of their own, and the diagram
// reopens, in either reading order, with every wire on its pin and stores the
// same documents again.
TEST(ModbusStorage, EveryArraysPinsReopenOnTheirPins) {
  String device, access;
  {
    TWiredArrays diagram;
    device = TDiagram::Store(diagram.Device);
    access = TDiagram::Store(diagram.Access);
  }
  EXPECT_EQ(Jq(device, "[.TMZModbusDevice.Tables[][][] | (.Coils, .Registers) | values | .[][][].StatePin.Links[]]"),
            R"(["Access.Item1.Pin0","Access.Item0.Pin1","Access.Item1.Pin1","Access.Item0.Pin0","Access.Item2.Pin1"])");
  for (const bool deviceFirst : {true, false}) {
    SCOPED_TRACE(deviceFirst ? "the device read first" : "the access read first");
    TWiredArrays diagram(false);
    diagram.Read(device, access, deviceFirst);
    diagram.ExpectWires();
    EXPECT_EQ(TDiagram::Store(diagram.Device), device);
    EXPECT_EQ(TDiagram::Store(diagram.Access), access);
  }
}

// A file stored while arrays' pins had only their bare names ("Access.Pin2"),
// with named items and with items stored without names: each wire joins the
// pin it joined then, the first pin of that name in the order the arrays
// come, in either reading order; stored again, the wires of named items'
// arrays take their item's name, those of unnamed items keep the bare names.
TEST(ModbusStorage, AFileOfArraysPinsByBareNamesStillLoads) {
  const String device = R"({"TMZModbusDevice":{"ModbusInputPin":{},"Tables":{"*":[)"
                        R"({"TMZModbusDeviceTableCoils":{"Name":"","Coils":{"*":[)"
                        R"({"TMZModbusDeviceCoil":{"Name":"Coil0","StatePin":{"Links":["Access.Pin0"]}}},)"
                        R"({"TMZModbusDeviceCoil":{"Name":"Coil1","StatePin":{"Links":["Access.Pin2"]}}}]}}}]}}})";
  auto access = [](const char* AFirst, const char* ASecond) {
    return String(R"({"TMZModbusRemoteDeviceAccess":{"ModbusOutputPin":{},"Requests":{"*":[)"
                  R"({"TMZModbusWriteCoilsRequest":{"Name":"Request0","ClockInputPin":{},"Items":{"*":[)"
                  R"({"TMZModbusWriteCoilsArray":{"Name":")") +
           AFirst + R"("}},{"TMZModbusWriteCoilsArray":{"Name":")" + ASecond +
           R"(","InputPins":{"Count":3}}}]}}}]}}})";
  };
  const struct {
    const char* Case;
    bool DeviceFirst;
    String Access;
    const char* Links;
  } rows[] = {
      {"named items, the device read first", true, access("Item0", "Item1"),
       R"(["Access.Item0.Pin0","Access.Item1.Pin2"])"},
      {"named items, the access read first", false, access("Item0", "Item1"),
       R"(["Access.Item0.Pin0","Access.Item1.Pin2"])"},
      {"unnamed items, the device read first", true, access("", ""), R"(["Access.Pin0","Access.Pin2"])"},
      {"unnamed items, the access read first", false, access("", ""), R"(["Access.Pin0","Access.Pin2"])"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Case);
    TDiagram diagram;
    diagram.Read(device, r.Access, r.DeviceFirst);
    auto* coils = diagram.Table<TMZModbusDeviceTableCoils>(0)->Coils();
    auto* items = diagram.Request<TMZModbusWriteCoilsRequest>(0)->Items();
    auto* first = static_cast<TMZModbusWriteCoilsArray*>(items->GetItem(0))->InputPins();
    auto* second = static_cast<TMZModbusWriteCoilsArray*>(items->GetItem(1))->InputPins();
    ASSERT_EQ(first->GetCount(), 1);
    ASSERT_EQ(second->GetCount(), 3);
    EXPECT_TRUE(coils->GetItem(0)->StatePin()->IsConnectedTo(first->GetPin(0)));
    EXPECT_TRUE(coils->GetItem(1)->StatePin()->IsConnectedTo(second->GetPin(2)));
    for (int32_t i = 0; i < 2; ++i) EXPECT_EQ(coils->GetItem(i)->StatePin()->GetConnectedCount(), 1) << i;
    EXPECT_EQ(Jq(TDiagram::Store(diagram.Device), "[.TMZModbusDevice.Tables[][][].Coils[][][].StatePin.Links[]]"),
              r.Links);
  }
}

} // namespace
} // namespace Korvane::ReguloTest
