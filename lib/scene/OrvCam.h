// Cameras: the projection and viewing transformation a view sets up for
// every frame. A camera is a transformed component, never rendered as part of
// the scene; the view drives it once per frame:
//   projection matrix selected and reset, Adjust(Width, Height),
//   model-view matrix selected and reset, Transformation.Execute,
//   Matrix := the model-view matrix (the camera's transformation alone).
// The default translation (0, 0, -2) puts the scene origin two units in front
// of the eye.
//
// Form descriptions: ViewNear, ViewFar (and ViewAngle, or ViewWidth and
// ViewHeight) always present (defined entries when zero), Transformation in
// place. Scene documents: what the transformed component writes; the view
// parameters are not part of a document.
#pragma once
#include <cstdint>
#include <memory>

#include "OrvBounds.h"
#include "OrvClass.h"
#include "OrvComp.h"

// Base of the cameras. Published: ViewNear (0.1), ViewFar (10.0),
// Transformation (translation (0, 0, -2)).
class TOrvCamera : public TOrvTransformed {
    FW_CLASS(TOrvCamera, TOrvTransformed)

    explicit TOrvCamera(fw::Component* AOwner);
    ~TOrvCamera() override;

    float ViewNear() const { return FViewNear; }
    float ViewFar() const { return FViewFar; }
    // Store and Changed when Value differs and Value > 0; others are ignored.
    // Near and far are not compared with each other.
    void SetViewNear(float Value);
    void SetViewFar(float Value);

    // The model-view matrix of the camera's transformation as of the last
    // frame (zeros before the first). Never null for a camera.
    TOrvMatrix* Matrix() const { return FMatrix.get(); }

    // Places the camera at Eye looking at Target, with Up pointing up in the
    // image as far as the viewing direction allows. The transformation gets
    // the order toRotTraSca, the translation -Eye and a rotation that turns
    // the viewing direction onto -Z: about Y (in (-180, 180]) into the y-z
    // plane, then about X (in [-90, 90]) onto -Z, order roXYZ and Z 0. When
    // Up leans sideways from the image's vertical, a roll about the viewing
    // direction follows: Z takes it and the order becomes roZXY (Z acts
    // last). An Up parallel to the viewing direction (or of no length) asks
    // for no roll. Target equal to Eye keeps the rotation; only the order
    // and the translation are set. The scale is kept.
    void LookAt(const TOrvMathVector& Eye, const TOrvMathVector& Target,
                const TOrvMathVector& Up = TOrvMathVector{0, 1, 0});

    // Multiplies the camera's projection for an area of Width x Height pixels
    // onto the current OpenGL matrix (the view calls it with the projection
    // matrix current). Aspect = Width / Height; a Height of 0 or less counts
    // as 1, so a view shrunk to no height still gets a valid projection.
    virtual void Adjust(int32_t Width, int32_t Height) = 0;

    // --- View-all (bodies in OrvCamViewAll.cpp) ------------------------------

    // Places the camera so that the box B (in the coordinates the camera's
    // view renders its scene in, as GetBounds gives them for the root)
    // fills the view, leaving Margin (a fraction of the view's width and
    // height, on each side) free around it on the axis where it fits
    // tightest and centring it on the other. The viewing direction stays:
    // rotation, scale and order of the transformation are kept, only the
    // translation changes. Perspective cameras keep ViewAngle and move along
    // the viewing direction until all eight corners lie inside the frame
    // (the exact fit of the corners, not of a sphere around them);
    // orthographic cameras keep the ratio of ViewWidth to ViewHeight and
    // change both, standing off in front of the box. ViewNear and ViewFar
    // are then set around the corners' depths, with a little room on each
    // side.
    //
    // The camera does not know the view it belongs to, so the aspect ratio
    // (width / height) of the area it will draw is an argument; 0 (or less)
    // takes the aspect of the last Adjust, the area it projected for last
    // (1 before the first frame). A caller fitting before the first frame,
    // or for an image of another size, passes the aspect of that area.
    // An invalid box and a Margin outside [0, 0.5) change nothing; a box of
    // no extent (a single point) is fitted as a cube of size 1 around it.
    void ViewAll(const TOrvBoundingBox& B, double Margin = 0.05, double AspectRatio = 0);
    // ViewAll of Root's GetBounds; null or an empty scene changes nothing.
    void ViewAll(TOrvRender* Root, double Margin = 0.05, double AspectRatio = 0);
    // Width / Height of the area of the last Adjust; 1 before the first.
    double LastAspect() const { return FLastAspect; }

protected:
    // Width / Height with the height of an empty area taken as 1.
    static double Aspect(int32_t Width, int32_t Height);

    float FViewNear{};
    float FViewFar{};
    double FLastAspect = 1.0; // Adjust stores the aspect it projected for

    // The fit itself, in eye coordinates: Corners are the box's corners
    // carried through the camera's rotation and scale (no translation).
    // Offset receives the eye-space offset to add to them (the eye looks
    // down -Z); an orthographic camera also sets its extent. False: no fit
    // (nothing is changed).
    virtual bool FitCorners(const TOrvMathVector (&Corners)[8], double Margin, double AspectRatio,
                            TOrvMathVector& Offset) = 0;

private:
    std::unique_ptr<TOrvMatrix> FMatrix;
};

// gluPerspective(ViewAngle, Aspect, ViewNear, ViewFar). Published ViewAngle
// (vertical field of view in degrees, default 45, accepted in [0, 180]).
class TOrvPerspectiveCamera : public TOrvCamera {
    FW_CLASS(TOrvPerspectiveCamera, TOrvCamera)

    explicit TOrvPerspectiveCamera(fw::Component* AOwner);

    float ViewAngle() const { return FViewAngle; }
    void SetViewAngle(float Value); // ignored outside [0, 180]

    void Adjust(int32_t Width, int32_t Height) override;

protected:
    bool FitCorners(const TOrvMathVector (&Corners)[8], double Margin, double AspectRatio,
                    TOrvMathVector& Offset) override;

private:
    float FViewAngle{};
};

// glOrtho(-Aspect*ViewWidth/2, Aspect*ViewWidth/2, -ViewHeight/2,
// ViewHeight/2, ViewNear, ViewFar): the vertical extent is always ViewHeight,
// the horizontal one ViewWidth stretched by the aspect, so equal width and
// height keep squares square. Published ViewWidth and ViewHeight (default 2,
// accepted from 0).
class TOrvOrthographicCamera : public TOrvCamera {
    FW_CLASS(TOrvOrthographicCamera, TOrvCamera)

    explicit TOrvOrthographicCamera(fw::Component* AOwner);

    float ViewWidth() const { return FViewWidth; }
    float ViewHeight() const { return FViewHeight; }
    void SetViewWidth(float Value);  // ignored below 0
    void SetViewHeight(float Value); // ignored below 0

    void Adjust(int32_t Width, int32_t Height) override;

protected:
    bool FitCorners(const TOrvMathVector (&Corners)[8], double Margin, double AspectRatio,
                    TOrvMathVector& Offset) override;

private:
    float FViewWidth{};
    float FViewHeight{};
};
