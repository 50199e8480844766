// What the next picture is made of: the records the frame draws from, hashed, and whether
// anything on screen moves by itself.
#include "core/frame_signature.h"

#include <ode/ode.h>
#include <plib/pu.h>

#include "core/flow/game_flow.h"
#include "core/flow/score_board.h"
#include "core/frame_online_reads.h"
#include "core/hole/course_table.h"
#include "core/hole/hole_model.h"
#include "core/physics/physics_world.h"
#include "core/play/input.h"
#include "core/play/shot_control.h"
#include "core/redraw_rule.h"
#include "core/settings.h"
#include "platform/window_part.h"
#include "scene/editor_state.h"
#include "scene/hole_mesh.h"
#include "scene/objects.h"
#include "scene/textures.h"
#include "scene/view_state.h"

namespace {

// A widget's look: where it is, whether it shows, its texts, value and colours; then its
// children. Whole texts are hashed, since a legend may be one buffer rewritten in place.
void add_widget(SignatureHash& hash, puObject* object) {
  // The loop walks the sibling list, and groups recurse into their children below, so every live
  // widget in the tree is hashed.
  for (; object; object = object->getNextObject()) {
    hash.add(object->getType());
    hash.add(object->isVisible());
    hash.add(object->isActive());
    hash.add(object->isHighlighted());
    hash.add(object->getStyle());
    int x = 0, y = 0, w = 0, h = 0;
    object->getPosition(&x, &y);
    object->getSize(&w, &h);
    hash.add(x);
    hash.add(y);
    hash.add(w);
    hash.add(h);
    hash.add_text(object->getLegend());
    hash.add_text(object->getLabel());
    hash.add(object->getIntegerValue());
    hash.add(object->getFloatValue());
    hash.add_text(object->getStringValue());
    // Every colour slot is hashed, so a colour change alone changes the signature.
    for (int which = 0; which < PUCOL_MAX; ++which) {
      float rgba[4] = {};
      object->getColour(which, &rgba[0], &rgba[1], &rgba[2], &rgba[3]);
      hash.add(rgba);
    }
    // Only input widgets have a cursor and a selection, so moving the caret or changing the
    // selection changes the hash.
    if (auto* input = dynamic_cast<puInputBase*>(object)) {
      int start = 0, end = 0;
      input->getSelectRegion(&start, &end);
      hash.add(input->getCursor());
      hash.add(start);
      hash.add(end);
    }
    // Groups, such as dialogs and menu bars, have their own children hashed in the same way.
    if (object->getType() & PUCLASS_GROUP) add_widget(hash, static_cast<puGroup*>(object)->getFirstChild());
  }
}

void add_ball(SignatureHash& hash, dGeomID geom) {
  // The handle is hashed first, so a missing ball and a created one differ; a null handle returns
  // before any position is read.
  hash.add(geom);
  if (!geom) return;
  const dReal* p = dGeomGetPosition(geom);
  const dReal* r = dGeomGetRotation(geom);
  // The raw bytes of the position's 3 components and the rotation's 12, the 3 x 4 matrix that ODE
  // returns.
  hash.add_bytes(p, 3 * sizeof(dReal));
  hash.add_bytes(r, 12 * sizeof(dReal));
}

}  // namespace

bool picture_moves_by_itself() {
  // The course is over when the current hole is past the last hole of a loaded course and at least
  // one player is counted.
  const bool course_over = score_board.current_hole > course_table.course_hole_count &&
                           course_table.course_hole_count > 0 && shared_player_count() >= 1;
  // True while any of these is active: the title sequence, an open Stats dialog, the result
  // banner, the finished course, a swing, drag rotation, editor tools 0..8, flashing bumpers or
  // moving parts on the hole.
  return game_flow.title_frame > 0 || game_flow.score_card_open || game_flow.leader_board_open ||
         result_banner.result_banner_shown || course_over || shot.swing_active ||
         view.drag_rotation == 1 || (editor.tool >= 0 && editor.tool <= 8) || bumper_flash.count > 0 ||
         has_moving_parts(hole_grid);
}

std::uint64_t scene_signature() {
  // Everything the frame draws from goes into one hash: the state records, the window size, the
  // balls, the active widget and the widget tree.
  SignatureHash hash;
  hash.add(view);
  hash.add(editor);
  hash.add(game_flow);
  hash.add(score_board);
  hash.add(result_banner);
  hash.add(hole_grid);
  hash.add(warp_table);
  hash.add(textures);
  hash.add(bumper_flash);
  hash.add(settings.full_screen);
  hash.add(settings.window_width);
  hash.add(settings.window_height);
  for (int b = 0; b < BALL_COUNT; ++b) add_ball(hash, physics.ball_geom[b]);
  hash.add(physics.current_ball_geom);
  // The active widget pointer is hashed too, so moving focus between widgets changes the
  // signature.
  hash.add(puActiveWidget());
  // Without a base live interface, no widgets are hashed.
  if (puGetBaseLiveInterface()) add_widget(hash, puGetBaseLiveInterface());
  return hash.value();
}

std::uint64_t aim_signature() {
  // Only the shot and the mouse go in, so this hash follows what the aim area depends on.
  SignatureHash hash;
  hash.add(shot);
  hash.add(mouse);
  return hash.value();
}

bool aim_area_may_be_drawn_alone() {
  // All of these must hold: aim toggled once, camera mode 1, no shot or swing under way, zero
  // power, and can_show_window_part allowing it.
  return shot.aim_toggle_count == 1 && shot.camera_mode == 1 && shot.shot_state == 0 && shot.swing_active == 0 &&
         shot.stroke_power == 0 && can_show_window_part();
}
