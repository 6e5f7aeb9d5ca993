// Materials: OpenGL's fixed-function material for the front faces, the back
// faces or both.
//
// Visible objects render the material they refer to before their geometry;
// several objects may share one. The module remembers the material rendered
// last (a plain reference, compared by identity, shared by all views) and a
// material that is rendered again while it is still the last one issues
// nothing. The views clear the record at the start of every frame; freeing
// the material clears it too. A change of the material's properties does not
// clear it: a material changed in the middle of a frame and rendered again
// right after itself shows its new values from the next frame on.
//
// The material's state is not restored after it: it stays in effect for all
// geometry drawn after it until another material is issued.
//
// Form description:
//     object OrvMaterial1 : TOrvMaterial {
//       Face = mfFrontBack                   # always present
//       ColorAmbient { Alpha = 1  Color = 0 }
//       ColorDiffuse { Color = 0xFFFFFF  Alpha = 1 }
//       ColorSpecular { Alpha = 1  Color = 0 }
//       ColorEmission { Color = 0x000080  Alpha = 1 }
//       Shininess = 0                        # always present
//       Cached = false
//     }
// Scene document (TORVMATERIAL): the render values, "Face" by name, the
// elements "Ambient", "Diffuse", "Specular", "Emission", "Shininess" (0).
#pragma once
#include <cstdint>
#include <memory>

#include "OrvClass.h"
#include "OrvComp.h"

// The faces a material applies to: GL_FRONT, GL_BACK, GL_FRONT_AND_BACK.
enum TMaterialFace : int { mfFront, mfBack, mfFrontBack };
inline constexpr const char* TMaterialFaceStr[] = {"mfFront", "mfBack", "mfFrontBack"};

// Published: Face (mfFrontBack, always stored), ColorAmbient (0x333333),
// ColorDiffuse (0xCCCCCC), ColorSpecular (black), ColorEmission (black), all
// alpha 1, Shininess (0, always stored), View, Cached, OnBeforeRender,
// OnAfterRender, with Enabled and Node. The defaults are OpenGL's initial
// material. Transformation exists but is not published. Changes of the owned
// colours reach SubChange.
class TOrvMaterial : public TOrvRender {
    FW_CLASS(TOrvMaterial, TOrvRender)

    explicit TOrvMaterial(fw::Component* AOwner);
    // Clears the last-rendered record when it holds this material.
    ~TOrvMaterial() override;

    TMaterialFace Face() const { return FFace; }
    // Stores a change and calls Changed; values outside the enumeration are
    // ignored.
    void SetFace(TMaterialFace Value);

    // Index 1 ambient, 2 diffuse, 3 specular, 4 emission; null for another.
    TOrvColor* GetPartColor(int32_t Index) const;
    // Assigns Value into the indexed colour, which notifies; another index or
    // a null Value does nothing.
    void SetPartColor(int32_t Index, TOrvColor* Value);
    TOrvColor* ColorAmbient() const { return FColors[0].get(); }
    TOrvColor* ColorDiffuse() const { return FColors[1].get(); }
    TOrvColor* ColorSpecular() const { return FColors[2].get(); }
    TOrvColor* ColorEmission() const { return FColors[3].get(); }

    int32_t Shininess() const { return FShininess; }
    // Stores a change within 0..128 and calls Changed; other values are ignored.
    void SetShininess(int32_t Value);

    // From a TOrvMaterial: Face and Shininess copied directly, the four
    // colours assigned (they notify); then the render assignment.
    void Assign(fw::Persistent* Source) override;

    void WriteValues(TOrvExchange& Exchange) override;
    fw::Persistent* ReadComp(TOrvExchange& Exchange, TXMLTag* Tag) override;

    // The render protocol; a repeat of the last rendered material that has
    // nothing else to do in it (enabled, no events, no OnTransform, no
    // matrix capture, no display list) returns at once: the matrix push and
    // pop around a DoRender that issues nothing would change no state.
    void Render(TOrvCustomView* View) override;
    // Nothing while this material is the last rendered one. Otherwise records
    // it and issues glMaterialfv ambient, diffuse, specular, emission and
    // glMateriali shininess on the face.
    void DoRender(TOrvCustomView* View) override;

private:
    TMaterialFace FFace{};
    std::unique_ptr<TOrvColor> FColors[4]; // ambient, diffuse, specular, emission
    int32_t FShininess{};
};

// The last rendered material: true when M is the one recorded.
bool IsLastRenderedMaterial(const TOrvMaterial* M);
// Records M as the last rendered material; null clears the record (at the
// start of every frame).
void SetLastRenderedMaterial(TOrvMaterial* M);
