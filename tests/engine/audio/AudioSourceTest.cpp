// Audio sources play their clip once or looped, on real time.

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/audio/AudioSource.h"
#include "tests/support/CoreWorldTest.h"

using namespace engine;

namespace {

class AudioSourceTest : public testing_support::CoreWorldTest {
protected:
    // The source gets its clip and loop flag but is not started, so a test can still spoil one
    // condition before calling Play.
    AudioSource* Make(float length, bool loop) {
        AudioSource* s = GameObject::Create("Horn")->AddComponent<AudioSource>();
        s->clip = std::make_shared<AudioClip>("horn", length);
        s->loop = loop;
        return s;
    }
};

TEST_F(AudioSourceTest, ClipPlayedOnceEndsOnRealTimeAndALoopGoesOn) {
    AudioSource* once = Make(1.0f, false);
    AudioSource* looped = Make(1.0f, true);
    once->Play();
    looped->Play();
    Time::timeScale = 0;  // sound does not stop with the game's clock
    // After 0.6 s the 1 s clip is still playing. The next 0.5 s bring it to 1.1 s, so the single
    // play has ended and the loop has wrapped to 0.1.
    Step(6, 0.1f);
    EXPECT_TRUE(once->isPlaying());
    Step(5, 0.1f);
    EXPECT_FALSE(once->isPlaying());
    EXPECT_TRUE(looped->isPlaying());
    EXPECT_NEAR(looped->time(), 0.1f, 1e-4f);
    looped->Stop();
    EXPECT_FALSE(looped->isPlaying());
}

TEST_F(AudioSourceTest, SourceThatCannotPlayStaysSilent) {
    AudioSource* noClip = Make(1.0f, true);
    // Each block breaks one condition for playing, with looping on so that silence cannot come
    // from a clip that ran out.
    noClip->clip.reset();
    noClip->Play();
    EXPECT_FALSE(noClip->isPlaying());

    AudioSource* disabled = Make(1.0f, true);
    disabled->SetEnabled(false);
    disabled->Play();
    EXPECT_FALSE(disabled->isPlaying());

    AudioSource* hidden = Make(1.0f, true);
    hidden->Play();
    // This source could play when it was started. No frame runs in between, so deactivating must
    // take effect at once.
    hidden->gameObject()->SetActive(false);
    EXPECT_FALSE(hidden->isPlaying()) << "deactivating the object stops the sound";
}

}  // namespace
