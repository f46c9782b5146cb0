/*
 * Runs animator controllers, single clips and raw tracks in a headless world and checks the pose
 * they leave on named child objects. Most tests load the Walker controller from the test content,
 * set parameters, step frames and then read the state name and the transforms; parameters take
 * effect only when a frame runs, so each check follows a step. Others build tracks or a whole
 * controller in code, to compare the animator's faster sampling paths with a plain sample of the
 * same track. Parsing errors are checked by the file and field they report.
 */
#include "platform/animation/animation.h"
#include "platform/ui/ui_fixture.h"

using namespace eng;
using namespace uitest;

namespace {
// The children carry the names that the clips' tracks use as paths, so renaming one here would
// leave its track with nothing to pose. The body is declared first because the other initialisers
// take it as their parent.
struct Walker : UiWorld {
    Entity* body = w.create("Walker");
    Entity* legs = w.create("Legs", body);
    Entity* flag = w.create("Flag", body);
    Entity* arms = w.create("Arms", body);
    Animator* anim = nullptr;
    void SetUp() override {
        anim = body->add<Animator>();
        anim->controller = w.service<Animations>().loadController("Animations/Walker");
    }
};
}  // namespace

TEST_F(Walker, ATriggerFiresOneTransitionAndResets) {
    w.runFrame(World::kHeadlessStep);
    EXPECT_EQ(anim->currentState(), "Idle");
    anim->setTrigger("Turn");
    // Setting a trigger only marks it; the transition is taken, and the mark cleared, in the next
    // frame.
    EXPECT_TRUE(anim->getTrigger("Turn"));
    w.runFrame(World::kHeadlessStep);
    EXPECT_EQ(anim->currentState(), "Turned");
    EXPECT_FALSE(anim->getTrigger("Turn"));
    // The half-second clip plays out, the exit time leads back, and nothing turns again.
    runSeconds(w, 0.6);
    EXPECT_EQ(anim->currentState(), "Idle");
    // Another second in Idle would show a second turn if the trigger had outlived its transition.
    runSeconds(w, 1);
    EXPECT_EQ(anim->currentState(), "Idle");
    EXPECT_FALSE(flag->activeSelf());  // switched off by the turn's clip at 0.25 s
}

TEST(Animation, RootMotionMovesTheObjectOnlyWhenOn) {
    for (bool on : {true, false}) {
        World w(UI_TEST_CONTENT);
        Entity* body = w.create("Walker");
        Entity* legs = w.create("Legs", body);
        auto* anim = body->add<Animator>();
        anim->controller = w.service<Animations>().loadController("Animations/Walker");
        anim->rootMotion = on;
        // The quarter turn shows that root motion follows the object's facing: 1.5 s at 2 units a
        // second must come out as x = 3 with z still 0, while motion applied in world axes would
        // appear in z.
        body->transform().setLocalEulerAngles({0, 90, 0});  // walking along +x
        anim->setBool("Walk", true);
        runSeconds(w, 1.5);
        Vec3 p = body->transform().position();
        // The walk clip moves its root 2 units a second, looping.
        EXPECT_NEAR(p.x, on ? 3 : 0, 0.1f) << on;
        EXPECT_NEAR(p.z, 0, 0.01f) << on;
        EXPECT_EQ(anim->currentState(), "Walk");
        // Bones are posed either way: half a second into a loop the legs are stretched.
        EXPECT_NEAR(legs->transform().localScale().y, 2, 0.1f) << on;
    }
}

TEST_F(Walker, LayerWeightBlendsTheUpperLayer) {
    // The upper layer changes state even at weight 0; the weight only decides how much of its pose
    // is seen. Aim puts the arms at y = 4 over a base of 0, so weight 0.5 gives 2 and weight 1
    // gives 4.
    anim->setInteger("Weapon", 1);
    w.runFrame(World::kHeadlessStep);
    EXPECT_EQ(anim->currentState(1), "Aim");
    EXPECT_FLOAT_EQ(arms->transform().localPosition().y, 0);  // weight 0 as authored
    anim->setLayerWeight(1, 0.5f);
    w.runFrame(World::kHeadlessStep);
    EXPECT_FLOAT_EQ(arms->transform().localPosition().y, 2);
    anim->setLayerWeight(anim->layerIndex("Arms"), 1);
    w.runFrame(World::kHeadlessStep);
    EXPECT_FLOAT_EQ(arms->transform().localPosition().y, 4);
    anim->setInteger("Weapon", 0);
    w.runFrame(World::kHeadlessStep);
    EXPECT_EQ(anim->currentState(1), "Rest");
    EXPECT_FLOAT_EQ(anim->layerWeight(0), 1);
}

TEST_F(Walker, UnknownParametersAreIgnored) {
    anim->setBool("Shoot", true);
    // Setting a parameter through the wrong type's call must not change it, or the walker would
    // leave Idle in the next frame.
    anim->setTrigger("Walk");  // a bool, not a trigger
    EXPECT_FALSE(anim->getBool("Shoot"));
    EXPECT_FALSE(anim->getBool("Walk"));
    w.runFrame(World::kHeadlessStep);
    EXPECT_EQ(anim->currentState(), "Idle");
}

TEST(Animation, AClipPlayerPlaysItsDefaultClipOnce) {
    World w(UI_TEST_CONTENT);
    Entity* car = w.create("Car");
    Entity* flag = w.create("Flag", car);
    auto* p = car->add<ClipPlayer>();
    // Switched off before the first frame, so that the half second below shows an idle player
    // leaving the flag alone.
    p->playOnStart = false;
    p->clip = w.service<Animations>().loadClip("Animations/Turned");
    runSeconds(w, 0.5);
    EXPECT_TRUE(flag->activeSelf());
    p->play();
    EXPECT_TRUE(p->isPlaying());
    runSeconds(w, 0.6);
    EXPECT_FALSE(p->isPlaying());
    EXPECT_FALSE(flag->activeSelf());
    // Without root motion the clip sets the object's own rotation.
    EXPECT_NEAR(car->transform().localEulerAngles().y, 90, 0.1f);
}

TEST(Animation, ContentErrorsNameTheFileAndField) {
    // Stands in for the clip loader, so the parser can be tested without clip files.
    auto noClip = [](const std::string&) { return AnimationClipRef(); };
    struct Case {
        const char* json;
        // The expected path to the fault inside the JSON. In order, the cases are a condition on
        // an undeclared parameter, an unsupported parameter type, a transition to an undefined
        // state, one with neither condition nor exit time, and key times that run backwards.
        const char* field;
    } cases[] = {
        {R"({"parameters": {"A": "bool"}, "layers": [{"states": {"S": {}}, "transitions":
             [{"from": "S", "to": "S", "conditions": [{"param": "B", "is": true}]}]}]})",
         "layers[0].transitions[0].conditions[0]"},
        {R"({"parameters": {"A": "float"}, "layers": []})", "parameters.A"},
        {R"({"layers": [{"states": {"S": {}}, "transitions": [{"from": "S", "to": "T", "exitTime": 1}]}]})",
         "layers[0].transitions[0]"},
        {R"({"layers": [{"states": {"S": {}}, "transitions": [{"from": "S", "to": "S"}]}]})",
         "layers[0].transitions[0]"},
        {R"({"layers": [{"states": {"S": {"clip": {"tracks": [{"path": "A", "position": [[1, 0, 0, 0], [0, 1, 1, 1]]}]}}}}]})",
         "tracks[0].position[1]"},
    };
    for (auto& k : cases) {
        try {
            parseAnimatorController(Json::parse(k.json), "Animations/Bad", "Animations/Bad.json", noClip);
            // Reached only when parsing did not throw; without it a case that is wrongly accepted
            // would pass unnoticed.
            ADD_FAILURE() << "no error for " << k.json;
        } catch (const ContentError& e) {
            EXPECT_EQ(e.file(), "Animations/Bad.json");
            EXPECT_EQ(e.field(), k.field) << e.what();
        }
    }
    World w(UI_TEST_CONTENT);
    EXPECT_THROW(w.service<Animations>().loadController("Animations/Missing"), ContentError);
    // A path that climbs out with ".." is refused with the same error type as a file that does not
    // exist.
    EXPECT_THROW(w.service<Animations>().loadClip("../Animations/Walk"), ContentError);
}

// The animator finds a clip's targets once: a target made after the clip started, or
// one replaced under the same name, is posed all the same, and a removed one is let go.
TEST(Animation, TargetsMadeOrReplacedLaterArePosed) {
    World w(UI_TEST_CONTENT);
    Entity* body = w.create("Walker");
    auto* anim = body->add<Animator>();
    anim->controller = w.service<Animations>().loadController("Animations/Walker");
    anim->rootMotion = false;
    anim->setBool("Walk", true);
    runSeconds(w, 0.3);
    ASSERT_EQ(anim->currentState(), "Walk");
    // In the first round the walk has been playing with no Legs to pose; in the second, Legs is a
    // new object under the name of one already posed and removed. A target looked up once and kept
    // would fail one or the other.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "made after the clip started" : "replaced");
        Entity* legs = w.create("Legs", body);
        runSeconds(w, 0.25);
        const float y = legs->transform().localScale().y;
        EXPECT_GT(y, 1.05f) << "the walk stretches the legs";
        w.remove(legs);
        w.runFrame(World::kHeadlessStep);
        ASSERT_EQ(body->find("Legs"), nullptr);
    }
    runSeconds(w, 0.2);  // nothing left to pose: no dangling target
}

TEST(Animation, SamplingFromTheKeptKeyMatchesAFreshSearch) {
    AnimationTrack t;
    // The two keys at 0.5 make a jump from {1, 2, 0} to {3, 2, 0}. Sampling exactly there shows
    // whether the kept key picks the same side as a full search.
    t.times = {0.0f, 0.25f, 0.5f, 0.5f, 1.0f, 2.0f};
    t.vectors = {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {3, 2, 0}, {3, 2, 5}, {0, 0, 1}};
    for (size_t i = 0; i < t.times.size(); ++i)
        t.rotations.push_back(Quat::euler({0, 30.0f * static_cast<float>(i), 10.0f * static_cast<float>(i)}));
    // Forward play, a pause, a wrap to the start, a jump back, the ends and past them.
    const double times[] = {0.0, 0.1,  0.2,  0.3, 0.3,  0.49, 0.5, 0.6,
                            1.5, 0.05, 1.99, 0.7, -1.0, 2.0,  3.0, 0.26};
    // Each key is read as a starting guess and updated by the call, so vectors and rotations keep
    // their own and a stale guess must not change the result.
    uint32_t vkey = 0, qkey = 0;
    for (double at : times) {
        SCOPED_TRACE(at);
        EXPECT_EQ(t.vectorAt(at, vkey), t.vectorAt(at));
        EXPECT_EQ(t.rotationAt(at, qkey), t.rotationAt(at));
        EXPECT_EQ(t.vectorAt(at, vkey), t.vectorAt(at)) << "sampled again from the key it found";
    }
}

TEST_F(Walker, AFullWeightLayerPutsTheSampledKeyExactly) {
    // Blending from far off at weight 1 must not round: a + (b - a) loses b here.
    legs->transform().setLocalScale({1, 3e7f, 1});
    w.runFrame(World::kHeadlessStep);
    ASSERT_EQ(anim->currentState(), "Idle");
    // Floats near 3e7 are 2 apart, so 1 - 3e7 rounds to -3e7 and the blended sum would be 0
    // instead of 1.
    EXPECT_EQ(legs->transform().localScale(), (Vec3{1, 1, 1}));
}

TEST(Animation, TracksSharingKeyTimesPoseAsEachSampledAlone) {
    World w(UI_TEST_CONTENT);
    Entity* body = w.create("Body");
    Entity* legs = w.create("Legs", body);
    Entity* arms = w.create("Arms", body);
    Entity* head = w.create("Head", body);
    auto clip = std::make_shared<AnimationClip>();
    clip->length = 2;
    clip->loop = true;
    // The track count, already including the new track, shifts the values: key 2 of the first
    // track has f = 2.3, of the second 2.6. Tracks with equal times therefore still differ in
    // value, and a mix-up between them shows.
    auto track = [&](const char* path, TrackProperty p, std::vector<float> times) {
        AnimationTrack& t = clip->tracks.emplace_back();
        t.path = path;
        t.property = p;
        t.times = std::move(times);
        for (size_t i = 0; i < t.times.size(); ++i) {
            const float f = static_cast<float>(i) + 0.3f * static_cast<float>(clip->tracks.size());
            t.vectors.push_back({f, 2 * f, -f});
            t.rotations.push_back(Quat::euler({0, 40 * f, 15 * f}));
        }
    };
    // Two pairs that share their times, the pairs' times differing (same count of keys).
    track("Legs", TrackProperty::Position, {0, 0.5f, 1, 2});
    track("Arms", TrackProperty::Position, {0, 0.5f, 1, 2});
    track("Head", TrackProperty::Position, {0, 0.7f, 1.2f, 2});
    // Legs now has its position on one set of times and its rotation on the other, so a key found
    // for one must not be reused for the other.
    track("Legs", TrackProperty::Rotation, {0, 0.7f, 1.2f, 2});
    auto controller = std::make_shared<AnimatorController>();
    AnimLayer& layer = controller->layers.emplace_back();
    AnimState& play = layer.states.emplace_back();
    play.name = "Play";
    play.clip = clip;
    auto* anim = body->add<Animator>();
    anim->controller = controller;
    for (int frame = 0; frame < 150; ++frame) {  // past a wrap
        w.runFrame(World::kHeadlessStep);
        const double at = clip->wrap(anim->stateTime());
        SCOPED_TRACE(at);
        ASSERT_EQ(legs->transform().localPosition(), clip->tracks[0].vectorAt(at));
        ASSERT_EQ(arms->transform().localPosition(), clip->tracks[1].vectorAt(at));
        ASSERT_EQ(head->transform().localPosition(), clip->tracks[2].vectorAt(at));
        // The raw interpolated rotation may be slightly off unit length, so it is normalised
        // before the exact comparison with the pose.
        ASSERT_EQ(legs->transform().localRotation(), clip->tracks[3].rotationAt(at).normalized());
    }
}
