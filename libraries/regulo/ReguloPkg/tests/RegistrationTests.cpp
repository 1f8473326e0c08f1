// What the package declares: the category table (names, parents, alternates,
// images), the components under their categories with their declared
// defaults, the Modbus stream, and the icons as ImageMagick reads them.
#include <gtest/gtest.h>

#include "Korvane.Categories.Regulo.h"
#include "Korvane.Design.Components.h"
#include "Korvane.Json.h"
#include "Korvane.Serialization.h"
#include "MZModbus.h"
#include "MZModbusClient.h"
#include "MZPidController.h"
#include "MZRelayController.h"
#include "PinTestSupport.h"
#include "ReguloTestSupport.h"
#include "System.Resources.h"

namespace Korvane::ReguloTest {
namespace {

// Rows are told apart by class, not by name: "Control", "Modbus" and "OPC" each stand twice, under
// different parents. A null Alternate or Image is a claim too, since the loop then requires the
// attribute to be absent.
TEST(ReguloRegistration, CategoryTable) {
  const struct {
    TClass Category;
    const char* Name;
    TClass Parent;
    TClass Alternate;
    TClass Image; // nullptr: its own
  } categories[] = {
      {TControlToolbarCategory::ClassInfo(), "Control", TClassCategory::ClassInfo(), nullptr, nullptr},
      {TModbusControlToolbarCategory::ClassInfo(), "Modbus", TControlToolbarCategory::ClassInfo(), nullptr, nullptr},
      {TOPCControlToolbarCategory::ClassInfo(), "OPC", TControlToolbarCategory::ClassInfo(), nullptr, nullptr},
      {TReguloToolbarCategory::ClassInfo(), "Regulo", TClassCategory::ClassInfo(), nullptr,
       TControlToolbarCategory::ClassInfo()},
      {TReguloControlToolbarCategory::ClassInfo(), "Control", TReguloToolbarCategory::ClassInfo(),
       TControlToolbarCategory::ClassInfo(), TControlToolbarCategory::ClassInfo()},
      {TReguloModbusControlToolbarCategory::ClassInfo(), "Modbus", TReguloControlToolbarCategory::ClassInfo(), nullptr,
       TModbusControlToolbarCategory::ClassInfo()},
      {TReguloOPCControlToolbarCategory::ClassInfo(), "OPC", TReguloControlToolbarCategory::ClassInfo(), nullptr,
       TOPCControlToolbarCategory::ClassInfo()},
      {TReguloControllersControlToolbarCategory::ClassInfo(), "Controllers", TReguloControlToolbarCategory::ClassInfo(),
       nullptr, nullptr},
      {TModbusReadControlToolbarCategory::ClassInfo(), "Read", TClassCategory::ClassInfo(), nullptr, nullptr},
      {TModbusWriteControlToolbarCategory::ClassInfo(), "Write", TClassCategory::ClassInfo(), nullptr, nullptr},
      {TModbusCoilsControlToolbarCategory::ClassInfo(), "Coils", TClassCategory::ClassInfo(), nullptr, nullptr},
      {TModbusReadCoilsControlToolbarCategory::ClassInfo(), "Read Coils", TModbusCoilsControlToolbarCategory::ClassInfo(),
       TModbusReadControlToolbarCategory::ClassInfo(), nullptr},
      {TModbusWriteCoilsControlToolbarCategory::ClassInfo(), "Write Coils",
       TModbusCoilsControlToolbarCategory::ClassInfo(), TModbusWriteControlToolbarCategory::ClassInfo(), nullptr},
      {TModbusDigitalInputsControlToolbarCategory::ClassInfo(), "Digital Inputs", TClassCategory::ClassInfo(), nullptr,
       nullptr},
      {TModbusReadDigitalInputsControlToolbarCategory::ClassInfo(), "Read Digital Inputs",
       TModbusDigitalInputsControlToolbarCategory::ClassInfo(), TModbusReadControlToolbarCategory::ClassInfo(),
       TModbusDigitalInputsControlToolbarCategory::ClassInfo()},
      {TModbusHoldingRegistersControlToolbarCategory::ClassInfo(), "Holding Registers", TClassCategory::ClassInfo(),
       nullptr, nullptr},
      {TModbusReadHoldingRegistersControlToolbarCategory::ClassInfo(), "Read Holding Registers",
       TModbusHoldingRegistersControlToolbarCategory::ClassInfo(), TModbusReadControlToolbarCategory::ClassInfo(),
       nullptr},
      {TModbusWriteHoldingRegistersControlToolbarCategory::ClassInfo(), "Write Holding Registers",
       TModbusHoldingRegistersControlToolbarCategory::ClassInfo(), TModbusWriteControlToolbarCategory::ClassInfo(),
       nullptr},
      {TModbusInputRegistersControlToolbarCategory::ClassInfo(), "Input Registers", TClassCategory::ClassInfo(), nullptr,
       nullptr},
      {TModbusReadInputRegistersControlToolbarCategory::ClassInfo(), "Read Input Registers",
       TModbusInputRegistersControlToolbarCategory::ClassInfo(), TModbusReadControlToolbarCategory::ClassInfo(),
       TModbusInputRegistersControlToolbarCategory::ClassInfo()},
  };
  // The pictures are looked up in the module that holds TMZRelayController, so the category icons
  // have to be linked into that same module.
  const HMODULE module = TMZRelayController::ClassInfo()->Module();
  for (const auto& c : categories) {
    // The false argument has to keep the lookup to the class's own attributes.
    // TReguloControllersControlToolbarCategory shows why: its parent carries both an alternate and
    // a borrowed image, yet its own row expects neither, so an inherited attribute would fail it.
    EXPECT_EQ(GetClassAttribute<NameAttribute>(c.Category, false)->Name(), c.Name) << c.Category->ClassName();
    EXPECT_EQ(c.Category->ClassParent(), c.Parent) << c.Category->ClassName();
    auto* alternate = GetClassAttribute<AlternateCategoryAttribute>(c.Category, false);
    if (c.Alternate) {
      // ASSERT rather than EXPECT, because the next line dereferences the attribute. A failure
      // here leaves the test, so the rows after it go unchecked.
      ASSERT_TRUE(alternate) << c.Category->ClassName();
      // The whole list is compared, so a second alternate on the class fails just as a wrong one
      // does.
      EXPECT_EQ(alternate->Categories(), std::vector<TClassCategoryClass>{c.Alternate}) << c.Category->ClassName();
    } else {
      EXPECT_FALSE(alternate) << c.Category->ClassName();
    }
    auto* image = GetClassAttribute<ParentImageAttribute>(c.Category, false);
    std::span<const uint8_t> data;
    // The resource name is the class name in upper case, such as
    // TREGULOMODBUSCONTROLTOOLBARCATEGORY. Renaming a category class therefore means renaming its
    // picture resource as well.
    const bool own = FindResource(module, "PNG", UpperCase(c.Category->ClassName()), data);
    // A category either borrows a picture through the attribute or brings its own, not both and
    // not neither. Adding a PNG for a borrowing category fails here until its Image cell becomes
    // nullptr and the attribute goes.
    if (c.Image) {
      ASSERT_TRUE(image) << c.Category->ClassName();
      EXPECT_EQ(image->Category(), c.Image) << c.Category->ClassName();
      EXPECT_FALSE(own) << c.Category->ClassName();
    } else {
      EXPECT_FALSE(image) << c.Category->ClassName();
      EXPECT_TRUE(own) << c.Category->ClassName();
    }
  }
}

TEST(ReguloRegistration, ComponentsUnderTheirCategoriesWithTheirDefaults) {
  // FindClass and the component lists read registries that these calls fill, so registration has
  // to come before the lookups.
  MZRelayController::RegisterPkg();
  MZModbus::RegisterPkg();
  EXPECT_EQ(FindClass("TMZModbusDevice"), TMZModbusDevice::ClassInfo());
  EXPECT_EQ(GetComponentCategory(TMZModbusDevice::ClassInfo()), TReguloModbusControlToolbarCategory::ClassInfo());
  // The order of the rows matters: the loop over order below compares position by position with
  // this array, so it must follow the registration order.
  const std::pair<TClass, const char*> servers[] = {
      {TMZModbusDevice::ClassInfo(), "Modbus Local Device(Slave)"},
      {TMZModbusServerRawProtocol::ClassInfo(), "Modbus Server(Slave) Raw Protocol"},
      {TMZModbusServerSerialProtocol::ClassInfo(), "Modbus Server(Slave) Serial Protocol"},
      {TMZModbusServerTCPProtocol::ClassInfo(), "Modbus Server(Slave) TCP/IP Protocol"}};
  for (const auto& [c, name] : servers) {
    EXPECT_EQ(FindClass(c->ClassName()), c);
    EXPECT_EQ(GetComponentCategory(c), TReguloModbusControlToolbarCategory::ClassInfo()) << name;
    EXPECT_EQ(GetClassAttribute<NameAttribute>(c, false)->Name(), name);
  }
  // The server components in their registration order.
  std::vector<TClass> order;
  // rfind(prefix, 0) == 0 tests for a leading prefix. The client components share this category
  // and may already be registered by another test in the same process, so they are filtered out.
  // TMZModbusRemoteDeviceAccess is a client class without the TMZModbusClient prefix and needs its
  // own condition.
  for (TClass c : GetComponents(TReguloModbusControlToolbarCategory::ClassInfo()))
    if (c->ClassName().rfind("TMZModbusClient", 0) != 0 && c != TMZModbusRemoteDeviceAccess::ClassInfo())
      order.push_back(c);
  // Stops the test before the loop can index past the end of a shorter list.
  ASSERT_EQ(order.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(order[i], servers[i].first);
  // The item classes the tables' collections may create, in their order.
  std::vector<String> items;
  // The registry also holds item classes of other packages and of the Modbus client, so only the
  // two server-side prefixes are kept. Their relative order is preserved.
  for (TClass c : GetRegisteredCollectionItemClasses())
    if (c->ClassName().rfind("TMZModbusDevice", 0) == 0 || c->ClassName().rfind("TMZModbusServer", 0) == 0)
      items.push_back(c->ClassName());
  // The exact size guards the fixed indexes below. They sample the edges of the groups: 6 to 13
  // spans the eight places from the first holding register class to the last, and the eight places
  // after it end with the 64 bit float input register. A class inserted in between changes the
  // size and shifts the later samples.
  ASSERT_EQ(items.size(), 22u);
  EXPECT_EQ(items.front(), "TMZModbusDeviceTableCoils");
  EXPECT_EQ(items[4], "TMZModbusDeviceCoil");
  EXPECT_EQ(items[6], "TMZModbusServerHoldingRegister16BitUnsigned");
  EXPECT_EQ(items[13], "TMZModbusServerHoldingRegister64BitFloat");
  EXPECT_EQ(items.back(), "TMZModbusServerInputRegister64BitFloat");
  // The PID controller has a registration of its own, which must run before the lookups below.
  MZPidController::RegisterPkg();
  EXPECT_EQ(FindClass("TMZPidController"), TMZPidController::ClassInfo());
  EXPECT_EQ(GetComponentCategory(TMZPidController::ClassInfo()), TReguloControllersControlToolbarCategory::ClassInfo());
  EXPECT_EQ(GetClassAttribute<NameAttribute>(TMZPidController::ClassInfo(), false)->Name(), "PID Controller");
  EXPECT_EQ(FindClass("TMZRelayController"), TMZRelayController::ClassInfo());
  EXPECT_EQ(GetComponentCategory(TMZRelayController::ClassInfo()), TReguloControllersControlToolbarCategory::ClassInfo());
  EXPECT_EQ(GetClassAttribute<NameAttribute>(TMZRelayController::ClassInfo(), false)->Name(), "Relay Controller");
  // Comparing with an empty list, instead of testing for emptiness, makes a failure print the
  // offending entries.
  EXPECT_EQ(FindDefaultMismatches(), std::vector<String>{});
  EXPECT_EQ(pintest::FindUnnameablePins(), std::vector<String>{});
  EXPECT_EQ(RZGetStreamTypeNameFromID(IRZKVModbusStream::IID), "IRZKVModbusStream");
}

TEST(ReguloRegistration, ClientClassesInTheirOrder) {
  MZModbusClient::RegisterPkg();
  const std::pair<TClass, const char*> clients[] = {
      {TMZModbusRemoteDeviceAccess::ClassInfo(), "Modbus Remote Device Access(Master)"},
      {TMZModbusClientRawProtocol::ClassInfo(), "Modbus Client(Master) Raw Protocol"},
      {TMZModbusClientSerialProtocol::ClassInfo(), "Modbus Client(Master) Serial Protocol"},
      {TMZModbusClientTCPProtocol::ClassInfo(), "Modbus Client(Master) TCP/IP Protocol"}};
  for (const auto& [c, name] : clients) {
    EXPECT_EQ(FindClass(c->ClassName()), c);
    EXPECT_EQ(GetComponentCategory(c), TReguloModbusControlToolbarCategory::ClassInfo()) << name;
    EXPECT_EQ(GetClassAttribute<NameAttribute>(c, false)->Name(), name);
  }
  // Single requests do not sit under the general Modbus category as the components do, but under
  // the one for their table and direction, here reading holding registers.
  EXPECT_EQ(GetComponentCategory(TMZModbusReadHoldingRegister32BitFloatRequest::ClassInfo()),
            TModbusReadHoldingRegistersControlToolbarCategory::ClassInfo());
  EXPECT_EQ(GetClassAttribute<NameAttribute>(TMZModbusReadInputRegister64BitFloatRequest::ClassInfo(), false)->Name(),
            "Read Input Register 64 bit Float");
  // The request and item classes the IDE may create, in their order.
  std::vector<String> items;
  // The complement of the filter for the server items: TMZModbus classes that start with neither
  // TMZModbusDevice nor TMZModbusServer. A new server-side item class under another prefix would
  // land in this list and upset its count.
  for (TClass c : GetRegisteredCollectionItemClasses()) {
    const String name = c->ClassName();
    if (name.rfind("TMZModbus", 0) == 0 && name.rfind("TMZModbusDevice", 0) != 0 &&
        name.rfind("TMZModbusServer", 0) != 0)
      items.push_back(name);
  }
  // Checked first because the samples index up to 64. Entries 33 and 34 show a register class
  // directly followed by its array form, and the last of the 69, at index 68, is the coil array
  // for writing.
  ASSERT_EQ(items.size(), 69u);
  EXPECT_EQ(items[0], "TMZModbusReadCoilRequest");
  EXPECT_EQ(items[2], "TMZModbusReadDigitalInputRequest");
  EXPECT_EQ(items[18], "TMZModbusWriteHoldingRegister64BitFloatRequest");
  EXPECT_EQ(items[24], "TMZModbusReadDigitalInputsRequest");
  EXPECT_EQ(items[33], "TMZModbusReadRegister16BitUnsigned");
  EXPECT_EQ(items[34], "TMZModbusReadRegister16BitUnsignedArray");
  EXPECT_EQ(items[64], "TMZModbusWriteRegister64BitFloatArray");
  EXPECT_EQ(items.back(), "TMZModbusWriteCoilsArray");
  EXPECT_EQ(FindDefaultMismatches(), std::vector<String>{});
  EXPECT_EQ(pintest::FindUnnameablePins(), std::vector<String>{});
}

// The icons are 32 x 32 PNG pictures as ImageMagick reads them.
TEST(ReguloRegistration, IconsArePictures) {
  // KV_FIXTURES must expand to a string literal, as it is joined with its neighbours at compile
  // time. The shell expands *.png, and 2>&1 mixes error messages into the output, so a missing
  // tool or an unreadable picture yields a line that differs from "PNG 32 32". A picture that is
  // absent yields no line at all, which only the count catches: 14, as many as the CategoryTable
  // rows with a picture of their own.
  const std::string out = RunCommand("identify -format '%m %w %h\\n' " KV_FIXTURES "/../../resources/*.png 2>&1");
  size_t count = 0;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line); ++count) EXPECT_EQ(line, "PNG 32 32") << out;
  EXPECT_EQ(count, 14u) << out;
}

} // namespace
} // namespace Korvane::ReguloTest

namespace Korvane::ReguloTest {
namespace {

// The names the object inspector shows for the timing properties.
TEST(ReguloRegistration, TimingPropertiesShowTheirUnits) {
  // Property is the name used in code and storage, Shown the display name. The pairs differ, so a
  // property that lost its display name and fell back to the plain one would fail.
  const struct {
    TClass Class;
    const char* Property;
    const char* Shown;
  } rows[] = {
      {TMZModbusServerSerialProtocol::ClassInfo(), "PacketDetectInterval", "Packet Detect Interval(mS)"},
      {TMZModbusClientSerialProtocol::ClassInfo(), "PacketDetectInterval", "Packet Detect Interval(mS)"},
      {TMZModbusClientSerialProtocol::ClassInfo(), "ResponseTimeout", "Response Timeout(mS)"},
      {TMZModbusClientTCPProtocol::ClassInfo(), "ResponseTimeout", "Response Timeout(mS)"},
  };
  for (const auto& r : rows) {
    // The property is found by name through the type information, so a renamed or unpublished
    // property stops at the assertion below rather than being dereferenced as null.
    Ref<IMemberInfo> member = GetClassTypeInfo(r.Class)->GetProperty(r.Property);
    ASSERT_TRUE(member) << r.Property;
    EXPECT_EQ(member->GetDisplayName(), r.Shown) << r.Class->ClassName();
  }
}

// The serial protocols' Format offers its two names, as the PID controller's
// Mode offers its own; a stored form writes the name and reads the name or
// the number older files hold, and a number beyond the names fails to read
// as Mode's does. Format used to take any number from 0 to 255.
TEST(ReguloRegistration, SerialFormatNamesItsValues) {
  MZModbus::RegisterPkg(); // the stored forms name the classes
  MZModbusClient::RegisterPkg();
  MZPidController::RegisterPkg();
  // Gives the value names and the highest value of an enumeration property, for Mode {"pmIdeal",
  // "pmStandard"} and 1. A missing property or a type that is no enumeration gives an empty list
  // and -1, which fails the comparison instead of dereferencing null.
  auto names = [](TClass AClass, const char* AProperty) {
    Ref<IMemberInfo> member = GetClassTypeInfo(AClass)->GetProperty(AProperty);
    Ref<IEnumerationTypeInfo> type = member ? member->GetTypeInfo().Query<IEnumerationTypeInfo>() : nullptr;
    return type ? std::pair(type->GetNames(), type->GetMaxValue()) : std::pair(std::vector<String>{}, int64_t(-1));
  };
  EXPECT_EQ(names(TMZPidController::ClassInfo(), "Mode"),
            std::pair(std::vector<String>{"pmIdeal", "pmStandard"}, int64_t(1)));
  // What a stored component's member reads as: the value, or the read error's text.
  auto read = [](TClass AClass, const String& AMember) -> String {
    // AMember is a complete JSON member with its quotes, so callers can store a name or a number.
    // "Mode":1 becomes {"TMZPidController":{"Name":"P","Mode":1}}.
    const String stored = "{\"" + AClass->ClassName() + "\":{\"Name\":\"P\"," + AMember + "}}";
    try {
      TOwnedObject<TObject> c{TSerialize::Deserialize(TJson::CreateReader(TJson::Parse(stored).Get()).Get(), AClass)};
      // Whatever is neither of the two serial protocols is cast to the PID controller unchecked,
      // so read may be called with these three classes only.
      if (auto* p = dynamic_cast<TMZModbusServerSerialProtocol*>(c.get())) return IntToStr(int32_t(p->Format()));
      if (auto* p = dynamic_cast<TMZModbusClientSerialProtocol*>(c.get())) return IntToStr(int32_t(p->Format()));
      return IntToStr(int32_t(static_cast<TMZPidController*>(c.get())->Mode()));
    } catch (const Exception& e) {
      // Returning the message lets one lambda serve both outcomes: callers compare a value
      // exactly, or search the text for the error.
      return e.Message();
    }
  };
  // Mode is the yardstick: 1 is its highest value and reads back, 2 is the first beyond it and
  // must be refused. Format is held to the same below.
  EXPECT_EQ(read(TMZPidController::ClassInfo(), "\"Mode\":1"), "1");
  const String pidOutside = read(TMZPidController::ClassInfo(), "\"Mode\":2");
  EXPECT_NE(pidOutside.find(".Mode: 2 is out of the range of "), String::npos) << pidOutside;
  for (TClass cls : {TMZModbusServerSerialProtocol::ClassInfo(), TMZModbusClientSerialProtocol::ClassInfo()}) {
    SCOPED_TRACE(cls->ClassName());
    EXPECT_EQ(names(cls, "Format"), std::pair(std::vector<String>{"RTU", "Ascii"}, int64_t(1)));
    // Both spellings of both values: the name and its number must read as the same value, Ascii as
    // 1 and RTU as 0.
    const std::pair<const char*, const char*> rows[] = {{"\"Format\":\"Ascii\"", "1"},
                                                        {"\"Format\":\"RTU\"", "0"},
                                                        {"\"Format\":1", "1"},
                                                        {"\"Format\":0", "0"}};
    for (const auto& [member, value] : rows) EXPECT_EQ(read(cls, member), value) << member;
    // One past the maximum of 1 that names reported above.
    const String outside = read(cls, "\"Format\":2");
    EXPECT_NE(outside.find(".Format: 2 is out of the range of "), String::npos) << outside;
    // Written, Ascii goes by its name.
    TOwnedObject<TObject> c{cls->CreateInstance<TComponent*>(nullptr)};
    // cls decides which of the two casts succeeds; the other gives null and is skipped.
    if (auto* p = dynamic_cast<TMZModbusServerSerialProtocol*>(c.get())) p->SetFormat(TMZModbusSerialFormat::Ascii);
    if (auto* p = dynamic_cast<TMZModbusClientSerialProtocol*>(c.get())) p->SetFormat(TMZModbusSerialFormat::Ascii);
    const String written = TJsonSerialize::ToJson(static_cast<TComponent*>(c.get()))->ToJson(false);
    // The searched text has no blank after the colon, so it depends on the compact form that
    // ToJson(false) writes.
    EXPECT_NE(written.find("\"Format\":\"Ascii\""), String::npos) << written;
  }
}

} // namespace
} // namespace Korvane::ReguloTest
