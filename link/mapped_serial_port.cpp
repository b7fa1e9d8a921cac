// The system's serial port behind the port map: the one place where channel names become device
// names. The port itself (os/) only knows the system's names.
#include "link/port_map.h"
#include "os/serial_ports.h"

namespace pxr {

namespace {

class MappedSerialPort final : public SerialPort {
 public:
  explicit MappedSerialPort(const PortMap& map) : map_(map), port_(MakeSystemSerialPort()) {}

  bool Open(std::string_view device) override {
    return port_->Open(SerialPortsUseTheMap() ? map_.Resolve(device) : std::string(device));
  }
  bool SetSpeed(uint32_t baud) override { return port_->SetSpeed(baud); }
  int ReadByte(uint8_t& byte, uint32_t waitMs) override { return port_->ReadByte(byte, waitMs); }
  int32_t Write(const uint8_t* data, int32_t count) override { return port_->Write(data, count); }
  bool ClearError() override { return port_->ClearError(); }
  void PurgeInput() override { port_->PurgeInput(); }
  void Close() override { port_->Close(); }
  bool IsOpen() const override { return port_->IsOpen(); }
  PortError LastError() const override { return port_->LastError(); }
  std::string LastDevice() const override { return port_->LastDevice(); }

 private:
  const PortMap& map_;
  std::unique_ptr<SerialPort> port_;
};

}  // namespace

std::unique_ptr<SerialPort> MakeSystemSerialPort(const PortMap& map) {
  return std::make_unique<MappedSerialPort>(map);
}

}  // namespace pxr
