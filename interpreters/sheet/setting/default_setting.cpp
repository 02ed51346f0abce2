/*
 * Supplies the built-in setting text, its size and a helper that copies a path. The text has the
 * form CParse reads, and CSetting picks sections out of it by name: a source section such as [ADF]
 * lists the resolutions, and a mode section such as [A_C_200] builds on the sections its Include
 * names. Thus [F_G_200] pulls in [F_C_200], which pulls in [Common] and [C300]. Names match
 * without regard to case, so Include=Common,c600 finds [C600]. A list broken by a backslash needs
 * a comma before the break or first on the next line, or its rest is dropped.
 */
#include "interpreters/sheet/setting/default_setting.h"

#include <cstring>

namespace sheet {

// Register values: the controller's list holds (register, value) pairs, the front end's (register, value) pairs, and
// a mask list (register, mask, value) triples. Register 5 bits 7..6 = 1 make the resolution registers count in half
// dots; register 135 bit 2 takes grey from all three lights.
const char DefIni[] = R"ini([FlatbedRunIn]
Times=0
[Init]
HardwareID=Vid_0000&Pid_0000&Rev_0000
HardwareVID =0x4F58
HardwarePID =0x0105
Sourcex=67
UnitDpi=600
MaxPixel=5184
SystemClock=24
MotorDpi=600
Motor1=motor.1
Motor4=40,9600,9600,180
Motor5=2000,9600,9600,180
OneStepPPS=300,380
Feedinglength=7200
RefMarkArea=-1
RefMarkFlag=-1
EnableGamma=0,100
EnableContrast=0,0
EnableBrigntness=0,0
GammaLevel=0,10
SaveCaliImage=0
UniqueFileName=0
IsSkipStore2Flash=0
IsSkipStore2Flile=0
[PowerOn]
[CCDAlign]
[CCDControl]
[Flatbed]
Window=0,0,40800,56160
Color=4800,2400,1200,600,300,200,150,75
Gray=4800,2400,1200,600,300,200,150,75
WarmupArea=-1
ShadingPos=0
LineDarkx=600,600,600
LineGainx=e500,e700,e300
PixelDarkx=10,10,10
PixelGainx=e000,e000,e000
ScanVref=3,1,1
[F_C_600]
Include=Common,c600
[F_C_300]
Include=Common,c300
[F_C_200]
Include=Common,C300
Regx=38,17,39,70
[F_C_150]
Include=Common,C300
Regx=38,1c,39,1f
[F_G_600]
Include=F_C_600
[F_G_300]
Include=Common,G300
RegMaskx=04,0c,08
[F_G_200]
Include=F_C_200
RegMaskx=04,0c,08
[F_G_150]
Include=F_C_150
RegMaskx=04,0c,08
[F_G_75]
Include=F_C_75
RegMaskx=04,0c,08
[F_G_600T]
Include=Common,G600
RegMaskx=04,0c,0c
[F_G_300T]
Include=Common,G300
[F_G_200T]
Include=Common,G300
Regx=38,1f,39,a4
RegMaskx=1e,0f,01
[F_G_150T]
Include=Common,G300
Regx=38,1c,39,1f
RegMaskx=1e,0f,02
[F_G_75T]
Include=F_G_300T
RegMaskx=1e,0f,03
[ADF]
Window=0,0,40800,56160
Color=600,300,200,150
Gray=600,300,200,150
WarmupArea=-1
ShadingPos=0
LineGainx=0x2000,0x2000,0x2000
PixelDarkx=-1
PixelGainx=-1
ScanVref=3,1,1
[A_C_600]
Include=Common,C600
[A_C_300]
Include=Common,C300
[A_C_200]
Include=Common,C300
Regx=38,15,39,18
[A_C_200_1.1]
ScanVref=-1,3,3
[A_C_150]
Include=Common,C300
Regx=38,1c,39,1f
[A_C_150_1.1]
ScanVref=-1,3,3
[A_C_75]
Include=Common,C300
Staggered=2,1,0
ScanVref=-1,1,1
Regx=38,0b,39,40
RegMaskx=1e,0f,01
[A_C_75_1.1]
ScanVref=-1,3,3
[A_G_600]
Include=Common,G600
RegMaskx=87,04,00
MultiExposure=1520,1760,1535
[A_G_300]
Include=Common,G300
RegMaskx=87,04,00
MultiExposure=940,1045,915
[A_G_300_1.1]
ScanVref=-1,3,3
[A_G_200]
Include=Common,G300
Regx=38,1f,39,a4
RegMaskx=1e,0f,01,87,04,00
MultiExposure=900,1005,880
[A_G_200_1.1]
ScanVref=-1,3,3
[A_G_150]
Include=Common,G300
Regx=38,1c,39,1f
RegMaskx=1e,0f,02,87,04,00
MultiExposure=910,1015,890
[A_G_150_1.1]
ScanVref=-1,3,3
[A_G_75]
Include=A_C_75
RegMaskx=04,0c,08
[A_G_75_1.1]
ScanVref=-1,3,3
[A_G_600T]
Include=Common,G600
[A_G_300T]
Include=Common,G300
[A_G_300T_1.1]
ScanVref=-1,3,3
[A_G_200T]
Include=Common,G300
Regx=38,3f,39,48
[A_G_200T_1.1]
ScanVref=-1,3,3
[A_G_150T]
Include=Common,G300
Regx=38,54,39,60
[A_G_150T_1.1]
ScanVref=-1,3,3
[A_G_75T]
Include=A_C_75
Regx=04,18,a0,00,a1,00,a6,b2
[A_G_75T_1.1]
ScanVref=-1,3,3
[Common]
SensorDpi=600,300
SystemClock=24
DataRate=3250,20000,2600,4600,6500,2950
DarkShadingLine=120,4,4
WhiteShadingLine=100,4,4
LineShadingLine=10
ShadingShift=2
SidingEdge=150,126,43,32
Afex=01,35,02,80,03,04,20,80,21,80,22,80,28,40,29,40,2a,40
Regx=01,a0,02,70,03,92,04,00,05,40,06,50,07,00,08,00,09,00,0b,03,0c,00,0d,00, \
  0e,00,10,00,11,64,12,00,13,64,14,00,15,64,16,00,17,00,18,00,19,04,1a,00, \
  1b,00,1c,00,1d,00,1e,00,1f,10,20,10,21,04,22,00,23,00,24,00,25,00,26,00, \
  27,00,28,00,29,00,2a,00,2b,00,2c,04,2d,b0,2e,80,2f,80,30,00,31,00,32,00, \
  33,00,34,00,35,00,36,00,37,00,38,0b,39,b8,3c,00,3d,00,3e,00,3f,01,60,20, \
  61,00,62,00,63,20,64,00,65,00,66,00,67,00,68,00,69,04,6a,01,80,05,87,00, \
  8f,00,90,00,91,00,92,00,93,00,95,00,96,46,97,50,9d,00,9f,00,a0,00,a1,00, \
  a2,00,a3,00,a8,00,ab,04,bd,00,be,07,c5,00,c6,00,c7,00,c8,00,c9,00,ca,00, \
  d0,0a,d1,0e,d2,12,f8,01
ScanVref=0,0,1
MoveVref=0,0,1
ScanStepType=2,2,1
MoveStepType=2,1,1
AdfSensorOffset=0,482,572
Motor1=motor.1
Motor3=motor.1
Motor4=motor.1
Staggered=0,0,0
RefMarkFlag=-1
[C600]
SystemClock=24
OpticalBlack=150,20,140
SensorPixel=5400
Afex=01,35,02,80,03,04,20,80,21,80,22,80,28,40,29,40,2a,40,04,00
Regx=04,00,38,17,39,70,87,00,05,40,17,00,19,04,1c,00,1d,00,1e,00,1f,10,21,04, \
  25,00,26,00,27,00,2c,04,2d,b0,30,00,31,00,32,15,33,18,34,00,35,00,36,00, \
  37,00,60,20,63,20,69,04,6a,01,92,00,93,00,95,00,96,8c,97,a0,d1,0e,d2,12
MultiExposure=600,600,600
Staggered=0,0,0
Motor1=motor1.2
Motor3=motor1.2
Motor4=motor.1
LineDarkx=500,500,500
LineGainx=c500,c500,c500
PixelDarkx=2,2,2
PixelGainx=da00,dc00,e100
[G600]
Include=C600
Afex=01,35,02,80,03,04,20,80,21,80,22,80,28,40,29,40,2a,40
Regx=04,04,38,17,39,70,87,04,19,04,2c,04,2d,b0,92,00,93,00
MultiExposure=200,400,600
LineDarkx=600,600,600
LineGainx=c000,c000,c800
PixelDarkx=2,2,2
PixelGainx=e100,ee00,e100
[C300]
SystemClock=24
OpticalBlack=140,20,30
SensorPixel=2700
Afex=01,35,02,80,03,04,20,80,21,80,22,80,28,40,29,40,2a,40
Regx=04,00,38,0b,39,b8,87,00,05,40,06,50,08,00,09,00,0c,00,17,00,19,04,1c,00, \
  1d,00,1e,00,1f,10,21,04,25,00,26,00,27,00,2c,02,2d,58,30,00,31,00,32,0a, \
  33,8c,34,00,35,00,36,00,37,00,60,20,63,00,69,04,6a,01,92,00,93,00,95,00, \
  96,46,97,50,d1,0d,d2,10
MultiExposure=300,300,300
Staggered=0,0,0
LineDarkx=600,600,600
LineGainx=cf00,c300,cb00
PixelDarkx=2,2,2
PixelGainx=da00,dc00,e100
[G300]
Include=C300
Afex=01,35,02,80,03,04,20,80,21,80,22,80,28,40,29,40,2a,40,04,00
Regx=04,04,38,0b,39,b8,87,04,19,04,1f,10,2c,02,2d,58,92,00,93,00
MultiExposure=100,200,300
LineDarkx=600,600,600
LineGainx=c000,b700,c000
PixelDarkx=2,2,2
PixelGainx=e300,e600,e400
RegMaskx=1e,0f,02
[Dual]
[CIS_Response]
[DeviceControl]
[CIS_LifeTest]
)ini";

// The size is taken here because the header declares the array without a bound, where sizeof would
// not compile. It counts the literal's closing NUL; given the full size,
// CParse::InitialSettingData merely ends up with two NULs at the end of its copy. A const at
// namespace scope is local to its file unless declared extern first, so the header's include must
// stay above both definitions.
const std::size_t DefIniSize = sizeof DefIni;

// Hands out the static array itself, not a copy: the caller must neither free it nor write to it,
// and it lives as long as the program. CParse splits names and values by writing NULs into the
// text, which works on this constant only because it parses a copy of its own.
std::size_t CSystem::LoadDefaultSetting(const char** text) const {
  *text = DefIni;
  return DefIniSize;
}

// The destination needs room for 260 bytes however short the path is, because strncpy pads with
// NULs up to its count: a path of 10 characters is followed by 249 of them, and one more is set
// below. Neither pointer may be null, and the buffers must not overlap.
int CSystem::GetShadingPathname(char* destination, const char* path) {
  std::strncpy(destination, path, 259);
  // With 259 characters or more in the path, strncpy writes no NUL, so the string would have no
  // end without this. A path of 300 characters keeps its first 259.
  destination[259] = '\0';
  return 1;
}

}  // namespace sheet
