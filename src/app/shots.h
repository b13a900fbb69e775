// The screenshot mode: a frame loop around the record that sets up every screen in turn with
// sample data through the record's public calls, takes one PNG picture of each, then quits. A
// scene is set up on the first tick of an eight-tick cycle and pictured on the seventh.
#pragma once

#include <cstdint>
#include <string>

#include "app/app.h"

namespace brasken {

class Shots : public FrameLoop {
 public:
  // Pictures go to dir as screen-0.png, screen-1.png, ...; the folder is made when the first
  // is written. The record draws every frame whole from now on.
  Shots(App& a, std::string dir);

  bool Update() override;
  void Draw(Image& dst) override;
  Size Layout(int outsideW, int outsideH) override { return a_.Layout(outsideW, outsideH); }

  // The pictures taken so far.
  int64_t taken() const { return n_; }
  const std::string& dir() const { return dir_; }

 private:
  void scene();
  void picture(Image& dst);

  App& a_;
  std::string dir_;
  int64_t n_ = 0;
  // The tick of the last picture: the window library may draw more than once per tick.
  int64_t pictured_ = -1;
  // The script has shown its last scene.
  bool ending_ = false;
};

}  // namespace brasken
