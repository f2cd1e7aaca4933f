# Files of the engine, the platform layer and the programs compiled on their own, not in their
# target's unity unit: each reuses a name of another file of its target in an anonymous namespace,
# or (qorvpl's main.cpp) includes X11 headers whose macros break the files after it. Paths are
# relative to the source tree's top.
set(QORV_PRODUCT_UNITY_SEPARATE
  Plover/description/BuiltInDefaults.cpp
  Plover/description/FilDescription.cpp
  Plover/directions/StateDirections.cpp
  Plover/entry/TagLines.cpp
  frontend/core/VersionCheck.cpp
  lib/character/CharacterHead.cpp
  lib/character/CharacterHeadParts.cpp
  lib/character/LimbIK.cpp
  lib/character/ModelFile30.cpp
  lib/foundation/PathHelpers.cpp
  lib/foundation/QorvImage.cpp
  lib/foundation/XMLParser.cpp
  lib/player/FrameWriter.cpp
  lib/player/QorvPlayerFil.cpp
  lib/scene/CameraFraming.cpp
  lib/scene/Draw2D.cpp
  lib/scene/DrawingContents.cpp
  lib/scene/GuardedImageLoader.cpp
  lib/sound/CWaveFile.cpp
  lib/sound/RiffChunkWalker.cpp
  lib/speech/QorvOpenJTalk.cpp
  lib/speech/QorvSAPI5.cpp
  platform/ThreadHandle.cpp
  platform/audio/Mp3Decoder.cpp
  platform/component/tools/vynpage/PageControl.cpp
  platform/media/ffmpeg/FfmpegMovieSource.cpp
  platform/tts/EspeakService.cpp
  platform/tts/Sapi4Central.cpp
  qorvpl/app/QorvplDlgFile.cpp
  qorvpl/app/QorvplDlgPlayback.cpp
  qorvpl/app/main.cpp
  qorvpl/core/FilterDirective.cpp
  qorvpl/core/ScriptFile.cpp
  qorvpl/core/SkinTable.cpp
  qorvpl/core/UrlHistory.cpp
  qorvpl/ui/ConfigDlg.cpp
  qorvpl/ui/SelectDlg.cpp
)
