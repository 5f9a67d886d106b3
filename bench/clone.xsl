<?xml version="1.0" encoding="UTF-8"?>
<!-- The whole-command baseline of "cmquery clone" for xmlstarlet: the store
     with a copy of the entry $source, named $new, appended to its
     collection; the copy has no password, as a clone has none until set.
     The collection's entries are copied whole, not node by node. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:param name="source"/>
  <xsl:param name="new"/>
  <xsl:template match="@*|node()">
    <xsl:copy><xsl:apply-templates select="@*|node()"/></xsl:copy>
  </xsl:template>
  <xsl:template match="/wap-provisioningdoc/characteristic[@type='CM_GPRSEntries']">
    <xsl:copy>
      <xsl:copy-of select="@*|node()"/>
      <xsl:for-each select="characteristic[@type=$source]">
        <characteristic type="{$new}">
          <xsl:apply-templates select="node()" mode="clone"/>
        </characteristic>
      </xsl:for-each>
    </xsl:copy>
  </xsl:template>
  <xsl:template match="parm[@name='Password']" mode="clone"/>
  <xsl:template match="@*|node()" mode="clone">
    <xsl:copy><xsl:apply-templates select="@*|node()" mode="clone"/></xsl:copy>
  </xsl:template>
</xsl:stylesheet>
