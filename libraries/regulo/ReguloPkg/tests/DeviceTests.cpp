// The device and its tables: addresses and display names, wide items read
// and written from inside, word order, signed 16-bit values, table kinds,
// and request handling with its exception answers (unknown function 01,
// address outside the tables or a write not wholly covered 02 with nothing
// changed, a short or inconsistent request or a write above the largest
// quantity 03); unit 0 (the broadcast) is never served, whatever the ID.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

#include "ModbusRigs.h"

namespace Korvane::ReguloTest {
namespace {

// A protocol's Modbus output wired to the device: requests go down, the
// answer comes back on this pin ("" when none).
struct TDeviceRig {
  TDeviceRig() {
    Output = TKVRZModbusSourcePin::Create(nullptr, nullptr, nullptr, TRZNotifyEvent([this](WY_RZ_HANDLER_ARGS) {
                                            (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AState;
                                            if (auto* op = RZOperationAs<TMZModbusTransactionOperation>(AOperation))
                                              Answers.push_back(ToHex(op->Value->GetResponseBuffer()));
                                            return TRZNotifyResult(false);
                                          }));
    EXPECT_TRUE(Output->Connect(Device->ModbusInputPin()));
  }
  std::string Ask(const std::string& ARequest) {
    Answers.clear();
    Ref<IMZModbusTransacion> t(TMZModbusTransacion::Create(Block(Hex(ARequest)).As<IWYDataBuffer>()));
    Output->Notify(TMZModbusTransactionOperation::Create(t));
    EXPECT_LE(Answers.size(), 1u);
    return Answers.empty() ? "" : Answers.back();
  }
  template <class T> T* Table(uint16_t AAddress) {
    auto* table = static_cast<T*>(Device->Tables()->Add(T::ClassInfo()));
    table->SetAddress(AAddress);
    return table;
  }
  TOwned<TMZModbusDevice> Device{TMZModbusDevice::Create(nullptr)};
  Ref<TKVRZModbusSourcePin> Output;
  std::vector<std::string> Answers;
};

TEST(ModbusTables, AddressesAndDisplayNames) {
  TDeviceRig rig;
  auto* coils = rig.Table<TMZModbusDeviceTableCoils>(100);
  for (int i = 0; i < 3; ++i) AddItem<TMZModbusDeviceCoil>(coils->Coils());
  EXPECT_EQ(coils->Coils()->GetItem(0)->GetDisplayName(), "Coil0 [ Addr: 100 ]");
  EXPECT_EQ(coils->Coils()->GetItem(1)->GetDisplayName(), "Coil1 [ Addr: 101 ]");
  EXPECT_EQ(coils->Coils()->GetItem(2)->GetDisplayName(), "Coil2 [ Addr: 102 ]");
  auto* holding = rig.Table<TMZModbusDeviceTableHoldingRegisters>(10);
  AddItem<TMZModbusServerHoldingRegister16BitUnsigned>(holding->Registers());
  AddItem<TMZModbusServerHoldingRegister32BitInteger>(holding->Registers());
  AddItem<TMZModbusServerHoldingRegister64BitFloat>(holding->Registers())->SetName("Level");
  EXPECT_EQ(holding->Registers()->GetItem(0)->GetDisplayName(), "HoldingRegister0 [ Addr: 10 ]");
  EXPECT_EQ(holding->Registers()->GetItem(1)->GetDisplayName(), "HoldingRegister1 [ Addr: 11 ]");
  EXPECT_EQ(holding->Registers()->GetItem(2)->GetDisplayName(), "Level [ Addr: 13 ]");
  EXPECT_EQ(holding->GetDisplayName(), "Holding Registers");
  // Outside a Modbus collection: the name alone, the kind while it has none.
  TOwned<TMZModbusDeviceCoil> loose(TMZModbusDeviceCoil::Create());
  EXPECT_EQ(loose->GetDisplayName(), "Coil");
}

TEST(ModbusTables, WideItemsFromInsideAndWordOrder) {
  for (const bool msw : {false, true}) {
    TDeviceRig rig;
    auto* holding = rig.Table<TMZModbusDeviceTableHoldingRegisters>(0);
    auto* wide = AddItem<TMZModbusServerHoldingRegister32BitUnsigned>(holding->Registers());
    wide->SetMostSignificantWordFirst(msw);
    wide->SetValue(0x12345678);
    EXPECT_EQ(rig.Ask("01 03 00 01 00 01"), msw ? "01 03 02 56 78" : "01 03 02 12 34");
    EXPECT_EQ(rig.Ask("01 03 00 00 00 02"), msw ? "01 03 04 12 34 56 78" : "01 03 04 56 78 12 34");
  }
  TDeviceRig rig;
  auto* holding = rig.Table<TMZModbusDeviceTableHoldingRegisters>(0);
  auto* wide = AddItem<TMZModbusServerHoldingRegister32BitUnsigned>(holding->Registers());
  wide->SetValue(0x12345678);
  uint32_t reported = 0;
  struct TListener : TObject {
    uint32_t* Into;
    void Received(TObject*, uint32_t AValue) { *Into = AValue; }
  } listener;
  listener.Into = &reported;
  wide->SetOnValueReceived(TWYUnsignedValueNotify(&listener, &TListener::Received));
  EXPECT_EQ(rig.Ask("01 06 00 01 AB CD"), "01 06 00 01 AB CD");
  EXPECT_EQ(wide->GetValue(), 0xABCD5678u);
  EXPECT_EQ(reported, 0xABCD5678u);

  auto* big = AddItem<TMZModbusServerHoldingRegister64BitUnsigned>(holding->Registers()); // addresses 2..5
  big->SetValue(0x1111222233334444ull);
  EXPECT_EQ(rig.Ask("01 10 00 04 00 02 04 AA AA BB BB"), "01 10 00 04 00 02");
  EXPECT_EQ(big->GetValue(), 0xBBBBAAAA33334444ull) << "words 2 and 3 only";

  auto* small = AddItem<TMZModbusServerHoldingRegister16BitInteger>(holding->Registers()); // address 6
  EXPECT_EQ(rig.Ask("01 06 00 06 FF FF"), "01 06 00 06 FF FF");
  EXPECT_EQ(small->GetValue(), -1);
  EXPECT_EQ(rig.Ask("01 03 00 06 00 01"), "01 03 02 FF FF");
}

TEST(ModbusTables, FloatAndInputRegisters) {
  TDeviceRig rig;
  auto* inputs = rig.Table<TMZModbusDeviceTableInputRegisters>(0);
  auto* f = AddItem<TMZModbusServerInputRegister32BitFloat>(inputs->Registers());
  auto* d = AddItem<TMZModbusServerInputRegister64BitFloat>(inputs->Registers());
  Ref<TRZFloatSourcePin> fs = TRZFloatSourcePin::Create(nullptr);
  Ref<TRZRealSourcePin> ds = TRZRealSourcePin::Create(nullptr);
  ASSERT_TRUE(fs->Connect(f->InputPin()));
  ASSERT_TRUE(ds->Connect(d->InputPin()));
  fs->Send(1.5f);  // 0x3FC00000
  ds->Send(-2.0);  // 0xC000000000000000
  EXPECT_EQ(rig.Ask("01 04 00 00 00 06"), "01 04 0C 00 00 3F C0 00 00 00 00 00 00 C0 00");
  EXPECT_EQ(rig.Ask("01 06 00 00 00 01"), "01 86 02") << "input registers take no writes";
}

TEST(ModbusTables, TableKinds) {
  TDeviceRig rig;
  auto* inputs = rig.Table<TMZModbusDeviceTableDigitalInputs>(0);
  auto* input = AddItem<TMZModbusDeviceDigitalInput>(inputs->DigitalInputs());
  Ref<TRZBoolSourcePin> source = TRZBoolSourcePin::Create(nullptr);
  ASSERT_TRUE(source->Connect(input->InputPin()));
  source->Send(true);
  EXPECT_EQ(rig.Ask("01 02 00 00 00 01"), "01 02 01 01");
  EXPECT_EQ(rig.Ask("01 01 00 00 00 01"), "01 81 02") << "a digital-input table never answers code 1";
  auto* coils = rig.Table<TMZModbusDeviceTableCoils>(50);
  AddItem<TMZModbusDeviceCoil>(coils->Coils())->SetValue(true);
  EXPECT_EQ(rig.Ask("01 01 00 32 00 01"), "01 01 01 01");
  EXPECT_EQ(rig.Ask("01 02 00 32 00 01"), "01 82 02") << "a coil table never answers code 2";
}

TEST(ModbusDevice, Requests) {
  TDeviceRig rig;
  auto* coils = rig.Table<TMZModbusDeviceTableCoils>(0);
  for (int i = 0; i < 4; ++i) AddItem<TMZModbusDeviceCoil>(coils->Coils())->SetValue(i % 2 == 0);
  auto* many = rig.Table<TMZModbusDeviceTableCoils>(100);
  for (int i = 0; i < 2000; ++i) AddItem<TMZModbusDeviceCoil>(many->Coils());
  auto* holding = rig.Table<TMZModbusDeviceTableHoldingRegisters>(0);
  AddItem<TMZModbusServerHoldingRegister16BitUnsigned>(holding->Registers())->SetValue(0x0102);
  AddItem<TMZModbusServerHoldingRegister16BitUnsigned>(holding->Registers())->SetValue(0x0304);
  // The second table starts where the first ends.
  auto* next = rig.Table<TMZModbusDeviceTableHoldingRegisters>(2);
  AddItem<TMZModbusServerHoldingRegister16BitUnsigned>(next->Registers())->SetValue(0x0506);
  auto* far = rig.Table<TMZModbusDeviceTableHoldingRegisters>(500);
  for (int i = 0; i < 125; ++i) AddItem<TMZModbusServerHoldingRegister16BitUnsigned>(far->Registers());
  const struct {
    const char* Request;
    const char* Answer;
  } cases[] = {
      {"01 01 00 00 00 00", "01 81 02"},
      {"01 01 00 64 07 D1", "01 81 02"},
      {"01 03 01 F4 00 7E", "01 83 02"},
      {"02 03 00 00 00 01", ""},          // another unit
      {"00 03 00 00 00 01", ""},          // no broadcast
      {"01 2B 0E 01 00", "01 AB 01"},     // unknown function
      {"01 01 00 00 00 0A", "01 01 02 05 00"},
      {"01 03 00 00 00 03", "01 03 06 01 02 03 04 05 06"}, // across two tables
      {"01 03 00 02 00 02", "01 03 04 05 06 00 00"},       // beyond the last: zeros
      {"01 03 00 0A 00 01", "01 83 02"},                   // in no table
      {"01 05 00 01 12 34", "01 05 00 01 12 34"},          // any non-zero is on, echoed
      {"01 05 00 09 FF 00", "01 85 02"},
      {"01 0F 00 00 00 0A 02 FF 03", "01 8F 02"},          // past the last coil: nothing written
      {"01 0F 00 64 00 0A 02 FF 03", "01 0F 00 64 00 0A"},
      {"01 10 00 01 00 03 06 00 07 00 08 00 09", "01 90 02"},
      {"01 10 00 01 00 00 00", "01 10 00 01 00 00"},       // quantity 0
      {"01 10 00 01 00 02 04 00 07", "01 90 03"},          // shorter than its byte count
      {"01 10 00 01 00 02 03 00 07 00", "01 90 03"},       // byte count not 2Q
      {"01 0F 00 00 00 04 02 0F 00", "01 8F 03"},          // byte count not (Q + 7) / 8
      {"01 03 00 00", "01 83 03"},                         // short read
      {"01 06 00", "01 86 03"},
      {"01", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(rig.Ask(c.Request), c.Answer) << c.Request;
  // The refused writes changed nothing.
  EXPECT_EQ(static_cast<TMZModbusServerHoldingRegister16BitUnsigned*>(holding->Registers()->GetItem(1))->GetValue(),
            0x0304u);
  EXPECT_EQ(static_cast<TMZModbusServerHoldingRegister16BitUnsigned*>(next->Registers()->GetItem(0))->GetValue(), 0x0506u);
  EXPECT_TRUE(coils->Coils()->GetItem(1)->GetValue()) << "the single-coil write";
  EXPECT_FALSE(coils->Coils()->GetItem(3)->GetValue());
  EXPECT_TRUE(many->Coils()->GetItem(0)->GetValue());
  EXPECT_TRUE(many->Coils()->GetItem(8)->GetValue());
  EXPECT_FALSE(many->Coils()->GetItem(2 + 8)->GetValue());
  // 2000 bits are served.
  const std::string all = rig.Ask("01 01 00 64 07 D0");
  EXPECT_EQ(all.substr(0, 8), "01 01 FA");
  EXPECT_EQ(rig.Ask("01 03 01 F4 00 7D").substr(0, 8), "01 03 FA");
  // Unit 0 is the broadcast, never served: not even by a device whose ID was set to 0 (the
  // object inspector limits it to 1..247, a file or a program need not).
  rig.Device->SetID(0);
  EXPECT_EQ(rig.Ask("00 03 00 00 00 01"), "");
  EXPECT_EQ(rig.Ask("00 05 00 03 FF 00"), "");
  EXPECT_FALSE(coils->Coils()->GetItem(3)->GetValue()) << "a broadcast write is not executed";
}

// The largest writes one frame may carry are served; one item more is 03 even
// where the byte count fits in its byte and the tables hold every item.
TEST(ModbusDevice, WritesAboveTheLargestQuantityAreRefused) {
  TDeviceRig rig;
  auto* coils = rig.Table<TMZModbusDeviceTableCoils>(100);
  for (int i = 0; i < 2040; ++i) AddItem<TMZModbusDeviceCoil>(coils->Coils());
  auto* holding = rig.Table<TMZModbusDeviceTableHoldingRegisters>(500);
  for (int i = 0; i < 127; ++i) AddItem<TMZModbusServerHoldingRegister16BitUnsigned>(holding->Registers());
  // Function, start, quantity, data bytes per quantity; all data bytes 0xFF.
  const auto write = [](uint8_t AFunction, uint16_t AStart, uint16_t ACount) {
    const uint32_t bytes = AFunction == 15 ? (ACount + 7u) / 8 : 2u * ACount;
    char head[64];
    std::snprintf(head, sizeof head, "01 %02X %02X %02X %02X %02X %02X", AFunction, AStart >> 8, AStart & 0xFF,
                  ACount >> 8, ACount & 0xFF, unsigned(bytes));
    std::string text = head;
    for (uint32_t i = 0; i < bytes; ++i) text += " FF";
    return text;
  };
  const struct {
    uint8_t Function;
    uint16_t Count;
    const char* Answer;
  } cases[] = {
      {15, 1968, "01 0F 00 64 07 B0"},
      {15, 1969, "01 8F 03"},
      {15, 2040, "01 8F 03"},
      {16, 123, "01 10 01 F4 00 7B"},
      {16, 124, "01 90 03"},
      {16, 127, "01 90 03"},
  };
  for (const auto& c : cases) {
    const uint16_t start = c.Function == 15 ? 100 : 500;
    EXPECT_EQ(rig.Ask(write(c.Function, start, c.Count)), c.Answer) << int(c.Function) << " x " << c.Count;
  }
  // The refused ones changed nothing past what the served ones wrote.
  EXPECT_TRUE(coils->Coils()->GetItem(1967)->GetValue());
  EXPECT_FALSE(coils->Coils()->GetItem(1968)->GetValue());
  EXPECT_EQ(static_cast<TMZModbusServerHoldingRegister16BitUnsigned*>(holding->Registers()->GetItem(122))->GetValue(),
            0xFFFFu);
  EXPECT_EQ(static_cast<TMZModbusServerHoldingRegister16BitUnsigned*>(holding->Registers()->GetItem(123))->GetValue(),
            0u);
}

// A written item's OnValueReceived that frees the device, for coils and
// holding registers, the items in one table or in two, and the single writes:
// the items after it are neither set nor told, and the gone device sends no
// answer.
TEST(ModbusDevice, AWriteHandlerMayFreeTheDevice) {
  struct THandler {
    TMZModbusDevice* Device = nullptr;
    int32_t Calls = 0;
    void Free() {
      if (++Calls == 1) Device->Free();
    }
    void Bool(TObject*, bool) { Free(); }
    void Word(TObject*, uint16_t) { Free(); }
  };
  const struct {
    bool Registers;
    bool TwoTables;
    const char* Request;
  } cases[] = {
      {false, false, "01 0F 00 00 00 02 01 03"},
      {false, true, "01 0F 00 00 00 02 01 03"},
      {true, false, "01 10 00 00 00 02 04 00 07 00 08"},
      {true, true, "01 10 00 00 00 02 04 00 07 00 08"},
      {false, false, "01 05 00 00 FF 00"},
      {true, false, "01 06 00 00 00 07"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Request + std::string(c.TwoTables ? " over two tables" : ""));
    TDeviceRig rig;
    THandler handler;
    handler.Device = rig.Device.get();
    using THolding = TMZModbusDeviceTableHoldingRegisters;
    using TCoils = TMZModbusDeviceTableCoils;
    TMZModbusServerBasicAddressTable* table = nullptr;
    for (uint16_t at = 0; at < 2; ++at) {
      if (!table || c.TwoTables)
        table = c.Registers ? static_cast<TMZModbusServerBasicAddressTable*>(rig.Table<THolding>(at))
                            : rig.Table<TCoils>(at);
      if (c.Registers)
        AddItem<TMZModbusServerHoldingRegister16BitUnsigned>(static_cast<THolding*>(table)->Registers())
            ->SetOnValueReceived(TWYUInt16ValueNotify(&handler, &THandler::Word));
      else
        AddItem<TMZModbusDeviceCoil>(static_cast<TCoils*>(table)->Coils())
            ->SetOnValueReceived(TWYBooleanValueNotify(&handler, &THandler::Bool));
    }
    (void)rig.Device.release(); // freed by the handler
    EXPECT_EQ(rig.Ask(c.Request), "");
    EXPECT_EQ(handler.Calls, 1);
  }
}

// The first written item's handler deletes itself or the next item (also one
// in the next table) or adds an item: every other item the write fell on is
// set and told once with its own value, a deleted one no more, an added one
// not at all, and the write is answered.
TEST(ModbusDevice, AWriteHandlerMayDeleteOrAddItems) {
  using THolding = TMZModbusDeviceTableHoldingRegisters;
  using TCoils = TMZModbusDeviceTableCoils;
  for (const bool registers : {false, true})
    for (const bool twoTables : {false, true})
      for (const auto edit : {TToldItems::DeleteItself, TToldItems::DeleteTheNext, TToldItems::AddOne}) {
        SCOPED_TRACE(std::string(registers ? "registers" : "coils") + (twoTables ? " over two tables" : "") +
                     ", edit " + std::to_string(int(edit)));
        TDeviceRig rig;
        TToldItems told;
        auto add = [&](TPersistentCollection* ACollection) -> TObject* {
          if (registers) {
            auto* item = AddItem<TMZModbusServerHoldingRegister16BitUnsigned>(
                static_cast<TMZModbusHoldingRegisters*>(ACollection));
            item->SetOnValueReceived(TWYUInt16ValueNotify(&told, &TToldItems::Word));
            return item;
          }
          auto* item = AddItem<TMZModbusDeviceCoil>(static_cast<TMZModbusCoils*>(ACollection));
          item->SetOnValueReceived(TWYBooleanValueNotify(&told, &TToldItems::Bool));
          return item;
        };
        // Item 0 in the first table; items 1 and 2 in the second one, or in the same.
        TPersistentCollection* collections[3] = {};
        TObject* items[3] = {};
        TMZModbusServerBasicAddressTable* table = nullptr;
        for (uint16_t at = 0; at < 3; ++at) {
          if (!table || (twoTables && at == 1))
            table = registers ? static_cast<TMZModbusServerBasicAddressTable*>(rig.Table<THolding>(at))
                              : rig.Table<TCoils>(at);
          collections[at] = registers ? static_cast<TPersistentCollection*>(static_cast<THolding*>(table)->Registers())
                                      : static_cast<TCoils*>(table)->Coils();
          items[at] = add(collections[at]);
        }
        TObject* added = nullptr;
        told.Edit = [&] {
          if (edit == TToldItems::DeleteItself) collections[0]->Delete(0);
          if (edit == TToldItems::DeleteTheNext)
            collections[1]->Delete(collections[1]->IndexOf(static_cast<TLockPersistent*>(items[1])));
          if (edit == TToldItems::AddOne) added = add(collections[0]);
        };
        // Values 1 0 1 (coils) or 7 8 9 (registers) at addresses 0 to 2.
        const char* request = registers ? "01 10 00 00 00 03 06 00 07 00 08 00 09" : "01 0F 00 00 00 03 01 05";
        EXPECT_EQ(rig.Ask(request), registers ? "01 10 00 00 00 03" : "01 0F 00 00 00 03");
        const uint32_t values[3] = {registers ? 7u : 1u, registers ? 8u : 0u, registers ? 9u : 1u};
        EXPECT_EQ(told.Told, TToldItems::Expected(edit, items, values));
        if (added) {
          EXPECT_EQ(told.Calls(added), 0);
        }
      }
}

// A receiver of a written item's state pin that frees the device, for coils
// and holding registers: that item's handler is not called, the items after
// it are not written, and the gone device sends no answer.
TEST(ModbusDevice, AReceiverOfAWrittenItemMayFreeTheDevice) {
  for (const bool registers : {false, true}) {
    SCOPED_TRACE(registers ? "holding registers" : "coils");
    TDeviceRig rig;
    TFreeingReceiver receiver;
    receiver.Component = rig.Device.get();
    Ref<TRZCardinalSinkPin> words = receiver.WordSink();
    Ref<TRZBoolSinkPin> bits = receiver.BitSink();
    if (registers) {
      auto* table = rig.Table<TMZModbusDeviceTableHoldingRegisters>(0);
      for (int32_t i = 0; i < 2; ++i)
        AddItem<TMZModbusServerHoldingRegister16BitUnsigned>(table->Registers())
            ->SetOnValueReceived(TWYUInt16ValueNotify(&receiver, &TFreeingReceiver::Word));
      auto* first = static_cast<TMZModbusServerHoldingRegister16BitUnsigned*>(table->Registers()->GetItem(0));
      ASSERT_TRUE(first->StatePin()->Connect(words.Get()));
    } else {
      auto* table = rig.Table<TMZModbusDeviceTableCoils>(0);
      for (int32_t i = 0; i < 2; ++i)
        AddItem<TMZModbusDeviceCoil>(table->Coils())
            ->SetOnValueReceived(TWYBooleanValueNotify(&receiver, &TFreeingReceiver::Bool));
      ASSERT_TRUE(table->Coils()->GetItem(0)->StatePin()->Connect(bits.Get()));
    }
    (void)rig.Device.release(); // freed by the receiver
    EXPECT_EQ(rig.Ask(registers ? "01 10 00 00 00 02 04 00 07 00 08" : "01 0F 00 00 00 02 01 03"), "");
    EXPECT_TRUE(receiver.Freed);
    EXPECT_EQ(receiver.Calls, 0);
  }
}

} // namespace
} // namespace Korvane::ReguloTest
