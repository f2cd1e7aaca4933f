# Test files compiled on their own, not in their program's unity unit: each reuses a helper or
# fixture name of another file of its program. Paths are relative to tests/.
set(QORV_UNITY_SEPARATE
  # defines the player's volume call under its mangled name, which QorvPlayer.h declares
  vynplayerax/VolumeRecorder.cpp
  speech/Sapi4Test.cpp
  sound/SoundCaptureTest.cpp
  speech/SpeechStressTest.cpp
  character/BuiltInActionsTest.cpp
  character/CharacterOneSkinTest.cpp
  character/DefaultPoseTest.cpp
  character/PosePlaybackTest.cpp
  character/LocomotionTest.cpp
  foundation/LogTest.cpp
  foundation/VoiceTypesTest.cpp
  foundation/XmlSafetyTest.cpp
  scene/DrawingImageTest.cpp
)
